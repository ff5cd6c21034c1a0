// SPDX-License-Identifier: LGPL-2.1-or-later
#include "seek_steps.h"

#include "bdmv_units.h"
#include "library_order.h"
#include "pes_header.h"
#include "text_format.h"

namespace qohost {

using nlohmann::json;

namespace {

// gatheredAt is the read position before the frame was read and after is the position behind it.
// The start is counted back from there: 6291456 after a frame of 196608 bytes gives 6094848.
json describeFrame(const Frame &frame, int64_t gatheredAt, int64_t after, const std::optional<TitleMap> &map,
                   int64_t askedMs)
{
    const QO_FORMAT_FRAME_S &record = frame.record();
    // Everything from the first head on is kept, so the frame ends where reading stopped.
    int64_t startsAt = after - int64_t(record.u32Len);
    // The three PES fields start as null and stay so when no PES start with a PTS is found.
    // Without a map, or with a position it cannot place, only pesPts is filled.
    json described = {{"pid", record.s32StreamIndex},
                      {"length", record.u32Len},
                      {"keyFrame", record.bKeyFrame == QO_TRUE},
                      {"stampMs", record.s64Pts},
                      {"gatheredAt", gatheredAt},
                      {"startsAt", startsAt},
                      {"pesPts", nullptr},
                      {"pesTitleMs", nullptr},
                      {"offsetMs", nullptr}};
    auto pes = firstPesStart(frame.bytes());
    if (!pes || !pes->pts) {
        return described;
    }
    described["pesPts"] = *pes->pts;
    if (auto ticks = map ? map->titleTicks(uint64_t(startsAt), *pes->pts) : std::nullopt) {
        int64_t titleMs = *ticks / bdmv::kTicksPerMs;
        described["pesTitleMs"] = titleMs;
        // Negative when the frame lies before the asked time: landing at 60065 ms for 60500 ms
        // gives -435.
        described["offsetMs"] = titleMs - askedMs;
    }
    return described;
}

} // namespace

// Makes the seek, then reads twice: the seek frame and the chunk behind it. The row has all its
// keys from the start, so an early return leaves nulls that callers can test without looking for
// missing keys.
json seekOnce(DemuxerSession &session, const std::optional<TitleMap> &map, const SeekRequest &request,
              std::span<const uint8_t> *frameBytes, std::vector<uint8_t> &kept)
{
    json row = {{"askedMs", request.askedMs},
                {"asked", formatTimeMs(request.askedMs)},
                {"stream", request.stream},
                {"frame", nullptr},
                {"file", nullptr},
                {"nextChunk", nullptr},
                {"landing", nullptr}};
    int32_t result = session.seekTime(request.stream, request.askedMs, request.flag);
    row["seekResult"] = result;
    if (result < 0) {
        return row;
    }
    // Taken between the seek and the read, because reading moves the position.
    int64_t gatheredAt = session.position();
    std::optional<Frame> frame = session.read();
    if (!frame) {
        return row;
    }
    row["frame"] = describeFrame(*frame, gatheredAt, session.position(), map, request.askedMs);
    const json &described = row["frame"];
    if (!described["pesTitleMs"].is_null()) {
        row["landing"] = landingLabel(described["pesTitleMs"].get<int64_t>(), described["offsetMs"].get<int64_t>());
    }
    // Copied while the frame is still held, since it is released below. The caller's span points
    // into kept, so it lasts until kept is next changed or destroyed.
    kept.assign(frame->bytes().begin(), frame->bytes().end());
    if (frameBytes != nullptr) {
        *frameBytes = std::span<const uint8_t>(kept);
    }
    frame.reset();
    // At the title's end there is no further chunk and nextChunk stays null.
    if (auto next = session.read()) {
        row["nextChunk"] = next->record().u32Len;
    }
    return row;
}

// The order of the tests sets which cause is reported. A time at or past the end comes first,
// whatever the seek returned: with a duration of 60000 ms, asking for 60000 is already past the
// end. A refusal comes next, as it also leaves the frame null.
std::optional<std::pair<ExitCode, std::string>> seekProblem(const json &row, int64_t durationMs)
{
    std::string asked = row["asked"].get<std::string>();
    if (row["askedMs"].get<int64_t>() >= durationMs) {
        return std::pair(ExitCode::pastTitleEnd,
                         asked + " is at or past the title's end (" + formatTimeMs(durationMs) + ")");
    }
    if (row["seekResult"].get<int>() < 0) {
        return std::pair(ExitCode::playbackFailed, "the time seek to " + asked + " was refused (" +
                                                       std::to_string(row["seekResult"].get<int>()) + ")");
    }
    if (row["frame"].is_null() || row["frame"]["length"].get<int64_t>() == 0) {
        return std::pair(ExitCode::noSeekFrame, "the seek to " + asked + " gave no frame of stream " +
                                                    formatPid(row["stream"].get<int64_t>()));
    }
    return std::nullopt;
}

void warnAboutLibraryOrder()
{
    // This only warns and leaves the exit code alone, because the seeks still work, though without
    // the flag's effect.
    if (auto first = seekTimeHeldBefore()) {
        warn("this process calls bd_seek_time of " + *first +
             " before libbluray_ext.so's, so the seek flag has no effect (every seek lands at or before its time)");
    }
}

} // namespace qohost
