// SPDX-License-Identifier: LGPL-2.1-or-later
// Running a helper program (ffmpeg) and waiting for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qohost {

struct ProcessResult {
    int exitStatus = -1;   // -1: could not be started or died by a signal
    std::string lastError; // its last line on standard error
};

ProcessResult runProcess(const std::vector<std::string> &argv);

// The program's path when it is on PATH (or the name holds a slash and exists).
std::optional<std::string> findProgram(const std::string &name);

} // namespace qohost
