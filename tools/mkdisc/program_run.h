// SPDX-License-Identifier: LGPL-2.1-or-later
// Running a helper program (ffmpeg, genisoimage) and waiting for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mkdisc {

struct ProgramResult {
    int exitStatus = -1;   // -1: could not start, or died by a signal
    std::string lastError; // its last line on standard error
};

ProgramResult runProgram(const std::vector<std::string> &argv);

// The program's path when it is on PATH.
std::optional<std::string> findOnPath(const std::string &name);

} // namespace mkdisc
