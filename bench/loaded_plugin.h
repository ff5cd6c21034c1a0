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
        std::string error;
        auto loaded = qo::PluginLibrary::load(QO_PLUGIN_PATH, error);
        if (!loaded) {
            std::cerr << "cannot load " << QO_PLUGIN_PATH << ": " << error << "\n";
            std::exit(1);
        }
        return loaded;
    }();
    return *library;
}

} // namespace bench
