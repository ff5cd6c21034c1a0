// SPDX-License-Identifier: LGPL-2.1-or-later
// The built plug-in, loaded once per test process as the host loads it
// (dlopen, then g_stFormat_entry), and its exported functions by name.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "plugin_library.h"

namespace qo_test {

// Loaded on first use and kept until the process ends; without it no test
// of the process can run, so a failed load stops the process.
inline qo::PluginLibrary &plugin()
{
    static std::unique_ptr<qo::PluginLibrary> library = [] {
        std::string error;
        auto loaded = qo::PluginLibrary::load(QO_PLUGIN_PATH, error);
        if (!loaded) {
            ADD_FAILURE() << "cannot load " << QO_PLUGIN_PATH << ": " << error;
            std::abort();
        }
        return loaded;
    }();
    return *library;
}

inline const QO_FORMAT_DEMUXER_FUN_S &demuxer()
{
    return plugin().demuxer();
}
inline const QO_FORMAT_PROTOCOL_FUN_S &protocol()
{
    return plugin().protocol();
}
// The table the host passes to fmt_open: the descriptor's own.
inline const QO_FORMAT_PROTOCOL_FUN_S *hostProtocol()
{
    return &plugin().format().stProtocolFun;
}

// An exported function of library; nullptr, and a test failure, when absent.
template <typename Fn> Fn exported(const qo::PluginLibrary &library, const char *name)
{
    auto f = reinterpret_cast<Fn>(library.symbol(name));
    if (f == nullptr) {
        ADD_FAILURE() << "plug-in does not export " << name;
    }
    return f;
}

template <typename Fn> Fn exported(const char *name)
{
    return exported<Fn>(plugin(), name);
}

} // namespace qo_test
