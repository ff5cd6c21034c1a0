// SPDX-License-Identifier: LGPL-2.1-or-later
#include "output_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "exit_codes.h"

namespace qohost {

namespace {
// Keeps results apart from everything else written to standard output. separateResults saves the
// original descriptor, wraps it in a stream and points descriptor 1 at standard error; text then
// goes through resultFile, raw bytes through savedOutput. Until it succeeds both variables name
// plain standard output.
int savedOutput = STDOUT_FILENO;
std::FILE *resultFile = stdout;
} // namespace

void separateResults()
{
    std::signal(SIGPIPE, SIG_IGN);
    // Text already buffered must leave before descriptor 1 is redirected, or it would end up on
    // standard error.
    std::fflush(stdout);
    int saved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) {
        return; // no standard output at all: results go where stdout goes
    }
    std::FILE *file = fdopen(saved, "w");
    if (file == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        if (file != nullptr) {
            std::fclose(file);
        } else {
            close(saved);
        }
        return;
    }
    savedOutput = saved;
    resultFile = file;
}

int resultDescriptor()
{
    return savedOutput;
}

void printResult(const std::string &text)
{
    if (std::fwrite(text.data(), 1, text.size(), resultFile) != text.size() && errno == EPIPE) {
        throw PipeClosed();
    }
}

void flushResults()
{
    // Buffered text may meet the closed pipe only here, not in printResult.
    if (std::fflush(resultFile) != 0 && errno == EPIPE) {
        throw PipeClosed();
    }
}

int writeAll(int fd, const void *data, size_t size)
{
    const char *next = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t written = write(fd, next, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A short write is not an error; the rest is sent in the next round.
        next += written;
        size -= size_t(written);
    }
    return 0;
}

void endByClosedPipe()
{
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    // Reached only if the signal did not end the process, for example because it is blocked.
    std::_Exit(128 + SIGPIPE);
}

} // namespace qohost
