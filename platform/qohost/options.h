// SPDX-License-Identifier: LGPL-2.1-or-later
// The command line of qohost: subcommand, locator and options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qo_svr_format.h"

namespace qohost {

enum class Command { help, version, info, list, play, seek, timeline };

struct Options {
    Command command = Command::help;
    std::optional<Command> helpTopic; // help for this command alone
    std::string locator;
    std::string pluginPath; // empty: the plug-in built beside qohost
    bool verbose = false;   // plug-in diagnostics on
    bool json = false;
    std::optional<std::string> output; // play: a file or "-"; seek: a folder; timeline: the picture
    std::vector<int64_t> seekTimesMs;
    std::optional<int32_t> streamPid; // seek: default programme 0's video
    QO_FORMAT_SEEK_FLAG_E seekFlag = QO_FORMAT_AVSEEK_FLAG_NORMAL;
    std::optional<std::string> thumbs; // seek: contact sheet PNG
};

// Throws Failure(ExitCode::usage) with a one-line reason.
Options parseOptions(const std::vector<std::string> &args);

// "90", "90.5", "1:30", "0:01:30.250" -> milliseconds; nullopt when malformed.
std::optional<int64_t> parseTimeMs(std::string_view text);

// "4113" or "0x1011" -> 4113; nullopt when malformed or outside 0..0x1FFF.
std::optional<int32_t> parsePid(std::string_view text);

// --help (no topic) or COMMAND --help, exit codes included.
std::string helpText(std::optional<Command> topic);

} // namespace qohost
