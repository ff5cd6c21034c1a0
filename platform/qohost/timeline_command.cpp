// SPDX-License-Identifier: LGPL-2.1-or-later
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "bdmv_units.h"
#include "commands.h"
#include "demuxer_session.h"
#include "output_streams.h"
#include "seek_steps.h"
#include "process_run.h"
#include "text_format.h"
#include "timeline_svg.h"

namespace qohost {

namespace {

// A source packet is a 4-byte header followed by a 188-byte transport stream packet, which is why
// the sync byte is looked for at offset 4.
constexpr size_t kPacket = bdmv::kSourcePacketSize;
constexpr uint64_t kUnit = bdmv::kAlignedUnitSize;

// Plays the title to its end and notes each 6144-byte unit holding a source
// packet whose sync byte is not 0x47.
void playAndFindDamage(DemuxerSession &session, Timeline &timeline)
{
    // Counts the bytes read so far, which equals the position in the title only when the session
    // starts at its beginning.
    uint64_t offset = 0;
    while (auto frame = session.read()) {
        auto bytes = frame->bytes();
        // Packets are counted from the start of each frame, and a remainder shorter than a packet
        // is not examined.
        for (size_t at = 0; at + kPacket <= bytes.size(); at += kPacket) {
            if (bytes[at + 4] != 0x47) {
                // Rounds down to the unit's start: a bad packet at 12480 is in unit 12480 / 6144 =
                // 2, which starts at 12288. Offsets only grow, so comparing with the last entry is
                // enough to list a unit once.
                uint64_t unit = (offset + at) / kUnit * kUnit;
                if (timeline.damagedUnits.empty() || timeline.damagedUnits.back() != unit) {
                    timeline.damagedUnits.push_back(unit);
                }
            }
        }
        offset += bytes.size();
    }
    timeline.playedBytes = offset;
}

bool endsWith(const std::string &text, const std::string &tail)
{
    // The length test must come first, or the subtraction would wrap for a text shorter than the
    // tail. The comparison is case-sensitive.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void writeText(const std::string &text, const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    // The stream keeps its error state, so a failed open or write shows here as well as a failed
    // close.
    if (!out) {
        throw Failure(ExitCode::outputFailed, "cannot write " + path + ": " + std::strerror(errno));
    }
}

// An SVG as it stands, or turned into PNG by ffmpeg (its SVG decoder) for a .png name.
void writePicture(const std::string &svg, const std::string &path)
{
    if (!endsWith(path, ".png")) {
        writeText(svg, path);
        return;
    }
    auto ffmpeg = process_run::findProgram("ffmpeg");
    if (!ffmpeg) {
        throw Failure(ExitCode::decoderFailed, "a PNG timeline needs ffmpeg, which is not installed (package ffmpeg)");
    }
    // ffmpeg reads the drawing from a file, so it is put next to the picture for the duration of
    // the run. A file already at that name is overwritten.
    std::string drawing = path + ".svg";
    writeText(svg, drawing);
    process_run::Outcome made = process_run::run(
        {*ffmpeg, "-nostdin", "-v", "error", "-y", "-i", drawing, "-frames:v", "1", "-update", "1", path});
    // Removed before the status is looked at, so that it goes away when the conversion fails too.
    std::remove(drawing.c_str());
    if (made.exitStatus != 0) {
        throw Failure(ExitCode::decoderFailed,
                      "ffmpeg could not turn the timeline into " + path + ": " + made.lastError);
    }
}

} // namespace

// Plays the whole title, makes any seeks asked for, and then draws both results as one picture.
// options.output must be set, as it is used without a test.
ExitCode runTimeline(const Options &options, const qo::PluginLibrary &plugin)
{
    auto locator = parseLocator(options.locator);
    DemuxerSession session(plugin, options.locator);
    std::optional<TitleDetails> title = locator ? loadTitleDetails(*locator) : std::nullopt;
    // This also covers a locator that could not be parsed, so *locator can be used further down.
    if (!title) {
        throw Failure(ExitCode::openRefused, "libbluray cannot describe the title of " + options.locator);
    }
    Timeline timeline;
    char heading[64];
    std::snprintf(heading, sizeof heading, " (playlist %05u.mpls)", title->playlist);
    timeline.heading = options.locator + heading;
    timeline.title = *title;
    timeline.titleSize = uint64_t(session.info().s64FileSize);
    // Must run before the seeks, because the damage offsets are counted from the start of the
    // title and a seek would move the reading position.
    playAndFindDamage(session, timeline);

    std::optional<ExitCode> verdict;
    if (!options.seekTimesMs.empty()) {
        warnAboutLibraryOrder();
        const QO_FORMAT_FILE_INFO_S &info = session.info();
        if (info.u32ProgramNum == 0 || info.astProgramInfo[0].stVidStream.s32StreamIndex < 0) {
            throw Failure(ExitCode::usage, "programme 0 has no video to seek on");
        }
        std::optional<TitleMap> map = TitleMap::load(*locator);
        std::vector<uint8_t> kept;
        for (size_t i = 0; i < options.seekTimesMs.size(); ++i) {
            SeekRequest request{i, options.seekTimesMs[i], info.astProgramInfo[0].stVidStream.s32StreamIndex,
                                options.seekFlag};
            nlohmann::json row = seekOnce(session, map, request, nullptr, kept);
            // Each seek ends in one of three labels: the problem, the landing, or a frame whose
            // title time is unknown. Only the landing sets landedMs, and without it the drawing
            // shows just the asked time.
            TimelineSeek seek{request.askedMs, std::nullopt, "no frame"};
            if (auto problem = seekProblem(row, info.s64Duration)) {
                warn(problem->second);
                verdict = verdict.value_or(problem->first);
                seek.label = problem->second;
            } else if (!row["landing"].is_null()) {
                // The landing label is made only when pesTitleMs is known, so that value cannot be
                // null here.
                seek.landedMs = row["frame"]["pesTitleMs"].get<int64_t>();
                seek.label = row["landing"].get<std::string>();
            } else {
                seek.label = "a frame without a PES time";
            }
            timeline.seeks.push_back(seek);
        }
    }

    writePicture(timelineSvg(timeline), *options.output);
    size_t entryPoints = 0;
    for (const ClipFacts &clip : title->clips) {
        entryPoints += clip.entryPoints.size();
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "timeline %s: %zu clip(s), %zu chapter(s), %zu entry points, %zu damaged unit(s), %zu seek(s)\n",
                  options.output->c_str(), title->clips.size(), title->chapters.size(), entryPoints,
                  timeline.damagedUnits.size(), timeline.seeks.size());
    printResult(line);
    // Judged last, so a seek problem found earlier keeps its exit code and the shortfall is then
    // only warned about.
    if (timeline.playedBytes < timeline.titleSize) {
        warn("the title ended after " + std::to_string(timeline.playedBytes) + " of its " +
             std::to_string(timeline.titleSize) + " bytes");
        verdict = verdict.value_or(ExitCode::titleCutShort);
    }
    return verdict.value_or(ExitCode::ok);
}

} // namespace qohost
