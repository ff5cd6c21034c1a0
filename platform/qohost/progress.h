// The progress bar of play on a terminal: bytes, percent of the title, MB/s
// and time left, redrawn a few times a second on standard error.
#pragma once

#include <chrono>
#include <cstdint>

namespace qohost {

class Progress {
public:
    Progress(uint64_t titleSize, bool draw);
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
