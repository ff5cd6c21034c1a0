/*
 * Swaps a descriptor for a temporary file and reads the file back as text. The constructor saves
 * the old descriptor, and the first finish() restores it; the destructor calls finish() too, so an
 * early exit also restores it.
 */
#include "stdout_capture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace qo_test {

StdoutCapture::StdoutCapture(int fd) : fd_(fd)
{
    // Whatever the test runner left in the buffer must not land in the file.
    std::fflush(stdout);
    char path[] = "/tmp/qo_stdout_XXXXXX";
    file_ = mkstemp(path);
    if (file_ < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    // The open descriptor keeps the nameless file alive until finish() closes it.
    unlink(path);
    savedStdout_ = dup(fd_);
    dup2(file_, fd_);
}

StdoutCapture::~StdoutCapture()
{
    finish();
}

std::string StdoutCapture::unflushed() const
{
    std::string text;
    char chunk[4096];
    off_t at = 0;
    ssize_t got;
    // pread leaves the shared file offset alone, so later output still appends.
    while ((got = pread(file_, chunk, sizeof chunk, at)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
        at += got;
    }
    return text;
}

std::string StdoutCapture::finish()
{
    if (savedStdout_ < 0) {
        return {};
    }
    std::fflush(stdout);
    std::string text = unflushed();
    dup2(savedStdout_, fd_);
    close(savedStdout_);
    close(file_);
    savedStdout_ = -1;
    file_ = -1;
    return text;
}

} // namespace qo_test
