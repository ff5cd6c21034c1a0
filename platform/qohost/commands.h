// SPDX-License-Identifier: LGPL-2.1-or-later
// The subcommands; each returns its exit code or throws Failure.
#pragma once

#include "exit_codes.h"
#include "options.h"
#include "plugin_library.h"

namespace qohost {

ExitCode runInfo(const Options &options, const qo::PluginLibrary &plugin);
ExitCode runList(const Options &options); // libbluray only: no plug-in
ExitCode runPlay(const Options &options, const qo::PluginLibrary &plugin);
ExitCode runSeek(const Options &options, const qo::PluginLibrary &plugin);
ExitCode runTimeline(const Options &options, const qo::PluginLibrary &plugin);

} // namespace qohost
