// SPDX-License-Identifier: LGPL-2.1-or-later
// The progress bar of play on a terminal: bytes, percent of the title, MB/s
// and time left, redrawn a few times a second on standard error, as wide as
// the terminal allows. Ctrl-C clears it before qohost ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qohost {

struct ProgressFigures {
    uint64_t bytes = 0;
    uint64_t titleSize = 0;
    double bytesPerSecond = 0;
};

// The line without escapes, at most columns - 1 characters wide (the last
// column is left free so that no terminal wraps): fields are dropped and
// the bar shrinks as the terminal narrows.
std::string progressLine(const ProgressFigures &figures, int columns);

class Progress {
public:
    Progress(uint64_t titleSize, bool draw);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void advance(uint64_t bytes);
    void finish(); // clears the bar

    uint64_t bytes() const { return bytes_; }
    double seconds() const;

private:
    void redraw();

    using Clock = std::chrono::steady_clock;
    uint64_t titleSize_;
    bool draw_;
    uint64_t bytes_ = 0;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDraw_{};
};

} // namespace qohost
