// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding and loading the plug-in file, with the exit code a failure earns.
#pragma once

#include <memory>
#include <string>

#include "plugin_library.h"
#include "plugin_search.h"

namespace qohost {

// Throws Failure(pluginMissing or pluginNoDescriptor).
std::unique_ptr<qo::PluginLibrary> loadPlugin(const std::string &path);

// PLAYER_DBG_Enable through the plug-in's exported symbol.
void setPluginDiagnostics(const qo::PluginLibrary &plugin, bool enabled);

} // namespace qohost
