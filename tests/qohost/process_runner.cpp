// SPDX-License-Identifier: LGPL-2.1-or-later
#include "process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "file_bytes.h"
#include "temp_folder.h"

// Starts child programs and hands back their exit code with the text of both output streams.
// runQohost puts the words from qohostCommand before the caller's arguments and passes the whole
// list to runProgram, which haveProgram uses too. The child is waited for before the files are
// read, so a returned result is complete.
extern char **environ;

namespace qohost_test {

namespace fs = std::filesystem;

ProcessOutput runProgram(const std::vector<std::string> &argv)
{
    ProcessOutput result;
    // Output goes through files, not pipes: nothing can block on a full pipe.
    qo_test::TempFolder scratch("qohost-test");
    const fs::path outFile = scratch.path() / "out", errFile = scratch.path() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> args;
    // The pointers borrow the strings of argv, which therefore has to stay unchanged until the
    // spawn has returned.
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t child = 0;
    // args[0] is the program to look up on PATH, so argv must hold at least one word.
    if (posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A child ended by a signal keeps exitCode at -1, yet its output is still read below.
        if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        }
        result.out = qo_test::fileText(outFile);
        result.err = qo_test::fileText(errFile);
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

std::vector<std::string> qohostCommand()
{
    std::vector<std::string> command;
    // Splits at white space, so an emulator with options becomes several arguments.
    std::istringstream emulator(QOHOST_EMULATOR);
    for (std::string word; emulator >> word;) {
        command.push_back(word);
    }
    command.push_back(QOHOST_PATH);
    return command;
}

ProcessOutput runQohost(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = qohostCommand();
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

bool haveProgram(const std::string &name)
{
    return runProgram({"sh", "-c", "command -v " + name}).exitCode == 0;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    // An empty line in the middle is kept: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

} // namespace qohost_test
