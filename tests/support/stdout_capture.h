// Captures what the process writes to standard output (or to another
// descriptor, such as standard error) while it lives: the descriptor is
// pointed at a temporary file, and restored on finish().
#pragma once

#include <string>

namespace qo_test {

class StdoutCapture {
public:
    explicit StdoutCapture(int fd = 1);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // What reached the file so far, without flushing stdout first: shows
    // whether the code under test flushed by itself.
    std::string unflushed() const;
    // Flushes stdout, restores it and returns everything written.
    std::string finish();

private:
    int fd_;
    int file_ = -1;
    int savedStdout_ = -1;
};

} // namespace qo_test
