#include "progress.h"

#include <cstdio>
#include <string>

#include "text_format.h"

namespace qohost {

Progress::Progress(uint64_t titleSize, bool draw) : titleSize_(titleSize), draw_(draw) {}

double Progress::seconds() const
{
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void Progress::advance(uint64_t bytes)
{
    bytes_ += bytes;
    if (draw_ && Clock::now() - lastDraw_ > std::chrono::milliseconds(100)) {
        redraw();
    }
}

void Progress::redraw()
{
    lastDraw_ = Clock::now();
    constexpr int kWidth = 30;
    double fraction = titleSize_ > 0 ? double(bytes_) / double(titleSize_) : 0.0;
    double clamped = fraction > 1.0 ? 1.0 : fraction;
    double elapsed = seconds();
    double rate = elapsed > 0 ? double(bytes_) / elapsed : 0.0;
    std::string bar(size_t(clamped * kWidth), '#');
    bar.resize(kWidth, '.');
    std::string left = "--:--";
    if (rate > 0 && titleSize_ > bytes_) {
        left = formatTimeMs(int64_t(double(titleSize_ - bytes_) / rate * 1000));
    }
    std::fprintf(stderr, "\r[%s] %5.1f%%  %s / %s  %6.1f MB/s  %s left \x1b[K", bar.c_str(), fraction * 100,
                 formatBytes(bytes_).c_str(), formatBytes(titleSize_).c_str(), rate / 1e6, left.c_str());
    std::fflush(stderr);
}

void Progress::finish()
{
    if (draw_) {
        std::fprintf(stderr, "\r\x1b[K");
        std::fflush(stderr);
    }
}

} // namespace qohost
