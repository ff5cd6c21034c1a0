// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs a program the way a shell user would and keeps what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qohost_test {

struct ProcessOutput {
    int exitCode = -1; // -1: could not start, or killed by a signal
    std::string out;
    std::string err;
};

ProcessOutput runProgram(const std::vector<std::string> &argv);
ProcessOutput runQohost(const std::vector<std::string> &args); // the built qohost

// The command line that starts the built qohost: behind the emulator the
// tests run under, when there is one.
std::vector<std::string> qohostCommand();

// True when the program is on PATH.
bool haveProgram(const std::string &name);

// Lines of text without their line ends; no empty last line.
std::vector<std::string> lines(const std::string &text);

} // namespace qohost_test
