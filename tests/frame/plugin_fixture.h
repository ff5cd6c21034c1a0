// SPDX-License-Identifier: LGPL-2.1-or-later
// The plug-in loaded afresh for each test, as the host loads it, with its
// exported functions looked up by name, and the source line of a report for
// exact expected lines. Not the process-wide qo_test::plugin(): the
// diagnostics tests need the state of a fresh load, and a load kept from an
// earlier test of the process would hide it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "loaded_plugin.h"
#include "plugin_library.h"
#include "qo_svr_format.h"

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An exported function of the plug-in; fails the test when absent.
    template <typename Fn> Fn fn(const char *name) { return qo_test::exported<Fn>(*plugin_, name); }

    const QO_FORMAT_S &format() const { return plugin_->format(); }
    qo::PluginLibrary &plugin() { return *plugin_; }

    // Switches the plug-in's diagnostics through its exported switch; the raw
    // word is passed as the host would, values other than 0 and 1 included.
    void enableDiagnostics(unsigned value);

private:
    std::unique_ptr<qo::PluginLibrary> plugin_;
};

// The 1-based line of the one line of QO_SOURCE_DIR/relativePath that holds
// needle; 0 (and a test failure) when there is none or more than one.
int sourceLine(const std::string &relativePath, const std::string &needle);
