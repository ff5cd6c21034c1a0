// SPDX-License-Identifier: LGPL-2.1-or-later
// Running a helper program (ffmpeg, genisoimage) and waiting for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace process_run {

struct Outcome {
    int exitStatus = -1;   // -1: could not start, or died by a signal
    std::string lastError; // its last line on standard error, or why it could not start
};

// Standard input and output are /dev/null; the program is looked up on PATH.
Outcome run(const std::vector<std::string> &argv);

// The program's path: a name with a slash when it exists, otherwise the first
// executable of that name on PATH (the C library's default PATH when unset).
std::optional<std::string> findProgram(const std::string &name);

} // namespace process_run
