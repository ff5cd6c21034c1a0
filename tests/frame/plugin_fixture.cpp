// SPDX-License-Identifier: LGPL-2.1-or-later
#include "plugin_fixture.h"

#include <cstring>
#include <fstream>

void PluginTest::SetUp()
{
    std::string error;
    plugin_ = qo::PluginLibrary::load(QO_PLUGIN_PATH, error);
    ASSERT_NE(plugin_, nullptr) << error;
}

void PluginTest::TearDown()
{
    if (plugin_) {
        enableDiagnostics(0);
    }
    plugin_.reset();
}

void PluginTest::enableDiagnostics(unsigned value)
{
    // Declared with a word parameter: a QO_BOOL argument outside 0..1 would
    // not be a valid C++ enumeration value on the caller's side.
    auto enable = fn<void (*)(QO_U32)>("PLAYER_DBG_Enable");
    if (enable != nullptr) {
        enable(value);
    }
}

int sourceLine(const std::string &relativePath, const std::string &needle)
{
    std::ifstream source(std::string(QO_SOURCE_DIR) + "/" + relativePath);
    EXPECT_TRUE(source.good()) << relativePath;
    std::string text;
    int number = 0;
    int found = 0;
    int matches = 0;
    while (std::getline(source, text)) {
        ++number;
        if (text.find(needle) != std::string::npos) {
            found = number;
            ++matches;
        }
    }
    EXPECT_EQ(matches, 1) << needle << " in " << relativePath;
    return matches == 1 ? found : 0;
}
