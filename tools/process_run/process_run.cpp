// SPDX-License-Identifier: LGPL-2.1-or-later
#include "process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// Runs a program directly, without a shell, and reports its exit status and last line of error
// output; a separate lookup finds programs on PATH. The child gets this process's environment, and
// its standard error comes back through a pipe that is read to the end before the child is reaped.
extern char **environ;

namespace process_run {

namespace {

// Reads until end of file or an error, then drops trailing line ends first, so "a\nfail\r\n" gives
// "fail".
std::string lastLine(int fd)
{
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        all.append(buffer, size_t(n));
    }
    while (!all.empty() && (all.back() == '\n' || all.back() == '\r')) {
        all.pop_back();
    }
    const size_t newline = all.rfind('\n');
    return newline == std::string::npos ? all : all.substr(newline + 1);
}

} // namespace

Outcome run(const std::vector<std::string> &argv)
{
    Outcome outcome;
    int errors[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy dup2 makes on
    // standard error stays open.
    if (pipe2(errors, O_CLOEXEC) != 0) {
        outcome.lastError = std::strerror(errno);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        // Points into argv's strings, which must stay alive until the spawn returns.
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this write end stayed open, the read below would not reach end of file.
    close(errors[1]);
    if (spawned != 0) {
        close(errors[0]);
        outcome.lastError = std::strerror(spawned);
        return outcome;
    }
    // Drained before waiting: a child blocked on a full pipe would not exit.
    outcome.lastError = lastLine(errors[0]);
    close(errors[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    }
    return outcome;
}

std::optional<std::string> findProgram(const std::string &name)
{
    std::error_code ec;
    if (name.find('/') != std::string::npos) {
        return std::filesystem::exists(name, ec) ? std::optional<std::string>(name) : std::nullopt;
    }
    const char *path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // `<=` lets a trailing colon yield one last empty entry, which like other empty entries means
    // the current directory.
    while (start <= dirs.size()) {
        const size_t colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon - start);
        const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return std::nullopt;
}

} // namespace process_run
