// SPDX-License-Identifier: LGPL-2.1-or-later
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "text_format.h"

namespace qohost {

namespace {

constexpr char kClearLine[] = "\r\x1b[K";
// This is the only state the signal handler shares with the class. The type is volatile
// sig_atomic_t because a handler may not portably touch an ordinary variable.
volatile std::sig_atomic_t barShown = 0;

// Only write, signal and raise are called here, since stdio is not async-signal-safe. Restoring
// the default action before raising the signal again makes the process end by that signal, so its
// parent sees an interrupt and not a normal exit.
void clearAndStop(int signal)
{
    if (barShown) {
        ssize_t ignored = write(STDERR_FILENO, kClearLine, sizeof kClearLine - 1);
        (void)ignored;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Asks about standard error because the bar is drawn there, even when standard output is
// redirected. A missing, zero or non-numeric COLUMNS falls through to 80.
int terminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    const char *columns = std::getenv("COLUMNS");
    int fromEnvironment = columns ? std::atoi(columns) : 0;
    return fromEnvironment > 0 ? fromEnvironment : 80;
}

std::string text(const char *format, double a, double b = 0)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

} // namespace

std::string progressLine(const ProgressFigures &figures, int columns)
{
    // An unknown (zero) title size counts as 0 % and avoids the division by zero.
    double fraction = figures.titleSize > 0 ? double(figures.bytes) / double(figures.titleSize) : 0.0;
    std::string left = "--:--";
    // The size test also keeps the unsigned subtraction below from wrapping once more bytes than
    // the title size have come.
    if (figures.bytesPerSecond > 0 && figures.titleSize > figures.bytes) {
        left = formatTimeMs(int64_t(double(figures.titleSize - figures.bytes) / figures.bytesPerSecond * 1000));
    }
    // Most useful first: the percentage stays longest.
    std::vector<std::string> fields = {text("%5.1f%%", fraction * 100),
                                       formatBytes(figures.bytes) + " / " + formatBytes(figures.titleSize),
                                       text("%6.1f MB/s", figures.bytesPerSecond / 1e6), left + " left"};
    const int room = columns - 1;
    // Drops fields from the right until a bar of at least 10 cells fits. With 80 columns the room
    // is 79: a 59-character tail leaves 79 - 59 - 3 = 17 cells, so all four fields stay. The
    // percentage alone accepts a bar of one cell, and below that it is cut to the room.
    for (size_t kept = fields.size(); kept > 0; --kept) {
        std::string tail;
        for (size_t i = 0; i < kept; ++i) {
            tail += (i == 0 ? "" : "  ") + fields[i];
        }
        int barWidth = room - int(tail.size()) - 3; // "[" "] "
        if (barWidth >= 10 || (kept == 1 && barWidth >= 1)) {
            barWidth = barWidth > 30 ? 30 : barWidth;
            double clamped = fraction > 1.0 ? 1.0 : fraction;
            std::string bar(size_t(clamped * barWidth), '#');
            bar.resize(size_t(barWidth), '.');
            return "[" + bar + "] " + tail;
        }
        if (kept == 1) {
            return tail.substr(0, room > 0 ? size_t(room) : 0);
        }
    }
    return "";
}

Progress::Progress(uint64_t titleSize, bool draw) : titleSize_(titleSize), draw_(draw)
{
    // Without drawing, the signal actions stay untouched. Once installed, the handlers remain
    // after finish(); barShown is 0 by then, so they just end the process.
    if (draw_) {
        std::signal(SIGINT, clearAndStop);
        std::signal(SIGTERM, clearAndStop);
        redraw();
    }
}

Progress::~Progress()
{
    finish();
}

double Progress::seconds() const
{
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void Progress::advance(uint64_t bytes)
{
    bytes_ += bytes;
    // Bytes are always counted, but drawing is held to about ten times a second. redraw() restarts
    // that interval.
    if (draw_ && Clock::now() - lastDraw_ > std::chrono::milliseconds(100)) {
        redraw();
    }
}

void Progress::redraw()
{
    lastDraw_ = Clock::now();
    double elapsed = seconds();
    ProgressFigures figures{bytes_, titleSize_, elapsed > 0 ? double(bytes_) / elapsed : 0.0};
    std::string line = progressLine(figures, terminalColumns());
    // Marked before it is drawn: a Ctrl-C that comes as the bar appears still clears it.
    barShown = 1;
    // The erase after the text removes what is left of a longer previous line.
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
}

void Progress::finish()
{
    // A second call, such as the destructor's after an explicit finish(), finds barShown at 0 and
    // writes nothing.
    if (draw_ && barShown) {
        std::fputs(kClearLine, stderr);
        std::fflush(stderr);
        barShown = 0;
    }
}

} // namespace qohost
