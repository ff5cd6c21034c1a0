// SPDX-License-Identifier: LGPL-2.1-or-later
#include "timeline_svg.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "bdmv_units.h"
#include "text_format.h"

namespace qohost {

namespace {

// The time scale runs from x = 110 to 1200 - 40 = 1160, which is 1050 units wide. The left margin
// holds the row names.
constexpr double kWidth = 1200, kLeft = 110, kRight = 40;
constexpr double kSeekRow = 24;

// Works byte by byte and changes only ASCII characters, so UTF-8 text such as the minus sign in a
// landing label passes through whole.
std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Turns title times into x positions and collects the SVG elements as text. Elements appear in the
// order of the calls, so a later one covers an earlier one.
class Canvas {
public:
    // A duration of at least one tick keeps x() from dividing by zero on an empty title.
    explicit Canvas(uint64_t durationTicks) : duration_(std::max<uint64_t>(durationTicks, 1)) {}

    double x(uint64_t ticks) const
    {
        // Half of the duration gives 110 + 0.5 * 1050 = 635. Times past the end are held at the
        // right edge, 1160.
        double share = std::min(1.0, double(ticks) / double(duration_));
        return kLeft + share * (kWidth - kLeft - kRight);
    }
    // Negative times are raised to 0 before the conversion to unsigned, which would otherwise make
    // them huge and put them at the right edge.
    double xMs(int64_t ms) const { return x(uint64_t(std::max<int64_t>(ms, 0)) * bdmv::kTicksPerMs); }

    void line(const char *cls, double x1, double y1, double x2, double y2)
    {
        out_ << "<line class=\"" << cls << "\" x1=\"" << number(x1) << "\" y1=\"" << number(y1) << "\" x2=\""
             << number(x2) << "\" y2=\"" << number(y2) << "\"/>\n";
    }
    void rect(const char *cls, double x, double y, double w, double h)
    {
        // The minimum width keeps a very short span visible on a long title.
        out_ << "<rect class=\"" << cls << "\" x=\"" << number(x) << "\" y=\"" << number(y) << "\" width=\""
             << number(std::max(w, 0.5)) << "\" height=\"" << number(h) << "\"/>\n";
    }
    void circle(const char *cls, double x, double y, double r)
    {
        out_ << "<circle class=\"" << cls << "\" cx=\"" << number(x) << "\" cy=\"" << number(y) << "\" r=\""
             << number(r) << "\"/>\n";
    }
    // Only the content is escaped. The class and the anchor go in as they are, so they must be
    // plain literals.
    void text(const char *cls, double x, double y, const std::string &content, const char *anchor = "start")
    {
        out_ << "<text class=\"" << cls << "\" x=\"" << number(x) << "\" y=\"" << number(y) << "\" text-anchor=\""
             << anchor << "\">" << escaped(content) << "</text>\n";
    }
    std::string str() const { return out_.str(); }

private:
    uint64_t duration_;
    std::ostringstream out_;
};

// Axis ticks: the smallest step that keeps to about a dozen of them.
int64_t tickStepMs(uint64_t durationTicks)
{
    const int64_t steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
    int64_t seconds = int64_t(durationTicks / bdmv::kClockHz);
    for (int64_t step : steps) {
        // For two hours, 7200 / 300 = 24 is too many and 7200 / 600 = 12 fits, so the step is ten
        // minutes. With the tick at 0 that makes 13 at most.
        if (seconds / step <= 12) {
            return step * 1000;
        }
    }
    // Reached from 93600 seconds (26 hours) on, where even two-hour steps give more than 12.
    return 14400 * 1000;
}

void drawAxis(Canvas &canvas, uint64_t duration, double y)
{
    canvas.line("axis", canvas.x(0), y, canvas.x(duration), y);
    int64_t step = tickStepMs(duration);
    for (int64_t ms = 0; uint64_t(ms) * bdmv::kTicksPerMs <= duration; ms += step) {
        canvas.line("tick", canvas.xMs(ms), y, canvas.xMs(ms), y + 5);
        canvas.text("tick-label", canvas.xMs(ms), y + 17, formatShortTimeMs(ms), "middle");
    }
}

void drawClips(Canvas &canvas, const TitleDetails &title, double y)
{
    canvas.text("row", 8, y + 19, "clips");
    for (size_t i = 0; i < title.clips.size(); ++i) {
        const ClipFacts &clip = title.clips[i];
        // The in and out times are on the clip's own clock, so only their difference is used, laid
        // off from the clip's start on the title.
        double x1 = canvas.x(clip.startTime), x2 = canvas.x(clip.startTime + (clip.outTime - clip.inTime));
        canvas.rect(i % 2 == 0 ? "clip" : "clip clip-odd", x1, y, x2 - x1, 28);
        canvas.text("clip-label", x1 + 4, y + 19, clip.id + ".m2ts");
    }
}

void drawChapters(Canvas &canvas, const TitleDetails &title, double y)
{
    canvas.text("row", 8, y + 16, "chapters");
    for (const ChapterFacts &chapter : title.chapters) {
        double x = canvas.x(chapter.start);
        canvas.line("chapter", x, y, x, y + 24);
        canvas.text("chapter-label", x + 3, y + 12, std::to_string(chapter.number));
    }
}

// Entry point times are placed on the title directly, without adding the clip's start. On a long
// title many lines fall together, so the note gives the count.
void drawEntryPoints(Canvas &canvas, const TitleDetails &title, double y)
{
    size_t count = 0;
    for (const ClipFacts &clip : title.clips) {
        for (uint64_t time : clip.entryPoints) {
            canvas.line("entry-point", canvas.x(time), y, canvas.x(time), y + 16);
            ++count;
        }
    }
    canvas.text("row", 8, y + 13, "entry points");
    canvas.text("note", canvas.x(0), y + 30,
                std::to_string(count) + " entry points (key frames the time seeks land on)");
}

void drawDamage(Canvas &canvas, const Timeline &timeline, double y)
{
    canvas.text("row", 8, y + 13, "damage");
    for (uint64_t offset : timeline.damagedUnits) {
        // A unit whose offset has no title time gets no line but is still counted in the note.
        if (auto time = timeline.title.timeAt(offset)) {
            canvas.line("damaged", canvas.x(*time), y, canvas.x(*time), y + 16);
        }
    }
    std::string note = std::to_string(timeline.damagedUnits.size()) + " damaged 6144-byte units met while playing";
    if (timeline.playedBytes < timeline.titleSize) {
        uint64_t end = timeline.title.duration;
        // Marks the stretch from the last byte played to the title's end. If that byte has no
        // title time, the start falls back to the end and only a sliver of the minimum width is
        // drawn.
        auto from = timeline.title.timeAt(timeline.playedBytes).value_or(end);
        canvas.rect("missing", canvas.x(from), y, canvas.x(end) - canvas.x(from), 16);
        note += "; the title ended after " + std::to_string(timeline.playedBytes) + " of its " +
                std::to_string(timeline.titleSize) + " bytes";
    }
    canvas.text("note", canvas.x(0), y + 30, note);
}

// y is the centre of the first seek's row, and each further seek sits one kSeekRow lower.
void drawSeeks(Canvas &canvas, const Timeline &timeline, double y)
{
    if (timeline.seeks.empty()) {
        return;
    }
    canvas.text("row", 8, y + 4, "seeks");
    canvas.text("note", canvas.x(0), y - 18,
                "open circle: the time asked; dot: where the seek frame's first PES starts on the title");
    for (size_t i = 0; i < timeline.seeks.size(); ++i) {
        const TimelineSeek &seek = timeline.seeks[i];
        double row = y + double(i) * kSeekRow;
        double asked = canvas.xMs(seek.askedMs);
        // Without a landing both ends are the asked time, so the label is placed by the one
        // circle.
        double landed = seek.landedMs ? canvas.xMs(*seek.landedMs) : asked;
        canvas.circle("asked", asked, row, 5);
        if (seek.landedMs) {
            canvas.line("landing", asked, row, landed, row);
            // Drawn after the white-filled asked circle, so the dot stays visible when a seek
            // lands on its exact time.
            canvas.circle("landed", landed, row, 2.5);
        }
        std::string label = "asked " + formatShortTimeMs(seek.askedMs) + ": " + seek.label;
        double right = std::max(asked, landed);
        // Labels get 300 units of room. When the rightmost mark is past 1200 - 40 - 300 = 860, the
        // label goes to the left of both marks and ends there, or it could run off the picture.
        bool leftSide = right > kWidth - kRight - 300;
        double at = leftSide ? std::min(asked, landed) - 8 : right + 8;
        canvas.text("seek-label", at, row + 4, label, leftSide ? "end" : "start");
    }
}

// The class names must match those the draw functions pass. The rule for clip-odd has to follow
// the one for clip, as both apply to the same rectangle and the later one wins.
constexpr const char *kStyle = R"(<style>
text { font-family: DejaVu Sans, Arial, sans-serif; font-size: 12px; fill: #222; }
.heading { font-size: 15px; font-weight: bold; }
.row { font-weight: bold; fill: #555; }
.note, .tick-label { fill: #666; font-size: 11px; }
.axis, .tick { stroke: #444; stroke-width: 1; }
.clip { fill: #cfe2f3; stroke: #3d6e99; }
.clip-odd { fill: #d9ead3; stroke: #4f7f3f; }
.clip-label { font-size: 11px; }
.chapter { stroke: #b45f06; stroke-width: 2; }
.chapter-label { fill: #b45f06; font-size: 11px; }
.entry-point { stroke: #3d6e99; stroke-width: 1; }
.damaged { stroke: #cc0000; stroke-width: 2; }
.missing { fill: #f4cccc; stroke: #cc0000; }
.asked { fill: #ffffff; stroke: #222; stroke-width: 1.5; }
.landed { fill: #222; }
.landing { stroke: #222; stroke-width: 1.5; }
</style>
)";

} // namespace

std::string timelineSvg(const Timeline &timeline)
{
    const TitleDetails &title = timeline.title;
    Canvas canvas(title.duration);
    // The rows above the seeks have fixed heights, and this must stay below the damage row and its
    // note. Three seeks give a height of 300 + 3 * 24 + 20 = 392.
    double seeksTop = 300;
    double height = seeksTop + double(timeline.seeks.size()) * kSeekRow + 20;

    canvas.text("heading", 8, 22, timeline.heading);
    char summary[160];
    std::snprintf(summary, sizeof summary, "%s, %zu clip(s), %zu chapter(s), %llu bytes",
                  formatTimeMs(int64_t(title.duration / bdmv::kTicksPerMs)).c_str(), title.clips.size(),
                  title.chapters.size(), (unsigned long long)timeline.titleSize);
    canvas.text("note", 8, 40, summary);
    drawAxis(canvas, title.duration, 62);
    drawClips(canvas, title, 90);
    drawChapters(canvas, title, 132);
    drawEntryPoints(canvas, title, 170);
    drawDamage(canvas, timeline, 222);
    drawSeeks(canvas, timeline, seeksTop);

    std::ostringstream svg;
    // The white background comes before the canvas content, because later elements are painted on
    // top and it would otherwise hide the drawing.
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << int(kWidth) << "\" height=\"" << int(height)
        << "\" viewBox=\"0 0 " << int(kWidth) << " " << int(height) << "\">\n"
        << kStyle << "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << canvas.str() << "</svg>\n";
    return svg.str();
}

} // namespace qohost
