// SPDX-License-Identifier: LGPL-2.1-or-later
// Standard output carries results only: a table, JSON, or the stream of
// `play -o -`. The plug-in prints its reports on standard output, so from
// the start standard output points at standard error, and results go to the
// original standard output, kept under a descriptor of its own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace qohost {

// Once, first thing in main. SIGPIPE is ignored from then on: a write to a
// closed pipe fails with EPIPE and becomes PipeClosed.
void separateResults();

int resultDescriptor();

// Text results; throws PipeClosed when the reader has gone.
void printResult(const std::string &text);
void flushResults();

// The whole buffer with as few write calls as the descriptor takes: 0, or
// the errno of the failed write.
int writeAll(int fd, const void *data, size_t size);

// Re-raises SIGPIPE with its default action, as a pipe writer ends.
[[noreturn]] void endByClosedPipe();

} // namespace qohost
