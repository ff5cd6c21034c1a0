// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost compiles the plug-in's file layer in, with its own report and
// allocation functions. None of that may reach its dynamic symbol table: a
// definition there would interpose the loaded plug-in's own, and the
// plug-in's reports would end in qohost's copy.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "elf_image.h"

namespace {

std::set<std::string> definedSymbols(const std::string &path)
{
    ElfImage image;
    std::string error;
    EXPECT_TRUE(readElfImage(path, image, error)) << path << ": " << error;
    std::set<std::string> names;
    for (const DynamicSymbol &symbol : image.symbols) {
        if (symbol.defined && symbol.global && symbol.visible) {
            names.insert(symbol.name);
        }
    }
    return names;
}

TEST(QohostSymbols, NoneOfThePluginsOwnAreExported)
{
    std::set<std::string> host = definedSymbols(QOHOST_PATH);
    ASSERT_FALSE(host.empty()) << "qohost exports its symbols for the plug-in to bind";
    for (const std::string &name : definedSymbols(QO_PLUGIN_PATH)) {
        EXPECT_EQ(host.count(name), 0u) << name << " is exported by qohost and by the plug-in";
    }
    for (const std::string &name : host) {
        for (const char *prefix : {"PLAYER_", "player", "guard", "bluray"}) {
            EXPECT_NE(name.rfind(prefix, 0), 0u) << name << ": the file layer's or its support's, exported";
        }
    }
}

} // namespace
