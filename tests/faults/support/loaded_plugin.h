// The built plug-in, loaded once per test process as the host loads it, with
// its allocations watched (alloc_fault) when the interposer is linked in.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "plugin_library.h"

namespace faults {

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

inline const QO_FORMAT_DEMUXER_FUN_S &demuxer() { return plugin().demuxer(); }
inline const QO_FORMAT_PROTOCOL_FUN_S &protocol() { return plugin().protocol(); }
// The table the host passes to fmt_open: the descriptor's own.
inline const QO_FORMAT_PROTOCOL_FUN_S *hostProtocol() { return &plugin().format().stProtocolFun; }

template <typename Fn> Fn exported(const char *name)
{
    auto f = reinterpret_cast<Fn>(plugin().symbol(name));
    if (f == nullptr) {
        ADD_FAILURE() << "plug-in does not export " << name;
    }
    return f;
}

} // namespace faults
