// SPDX-License-Identifier: LGPL-2.1-or-later
// The built plug-in, loaded once per benchmark process as the host loads it;
// a benchmark without it has nothing to measure, so a failed load ends the run.
#pragma once

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "plugin_library.h"

namespace bench {

inline const qo::PluginLibrary &plugin()
{
    static std::unique_ptr<qo::PluginLibrary> library = [] {
        // QO_BENCH_PLUGIN names another build of the plug-in, to compare commits.
        const char *other = std::getenv("QO_BENCH_PLUGIN");
        const std::string path = other != nullptr && *other != '\0' ? other : QO_PLUGIN_PATH;
        std::string error;
        auto loaded = qo::PluginLibrary::load(path, error);
        if (!loaded) {
            std::cerr << "cannot load " << path << ": " << error << "\n";
            std::exit(1);
        }
        return loaded;
    }();
    return *library;
}

} // namespace bench
