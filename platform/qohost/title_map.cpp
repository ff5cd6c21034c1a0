// SPDX-License-Identifier: LGPL-2.1-or-later
#include "title_map.h"

#include <libbluray/bluray.h>

#include "bdmv_units.h"
#include "disc_view.h"

namespace qohost {

namespace {
// Lays the clips of the locator's playlist end to end in title bytes and keeps each one's in time
// and title start. A PTS becomes title time by finding the clip that holds its byte offset and
// adding its distance from that clip's in time. The spans are copied, so lookups need no open
// disc.
constexpr int64_t kPtsWrap = int64_t(1) << 33;
} // namespace

std::optional<TitleMap> TitleMap::load(const Locator &locator)
{
    DiscHandle bd = openDisc(locator.path);
    if (!bd) {
        return std::nullopt;
    }
    auto playlist = chosenPlaylist(bd.get(), locator);
    if (!playlist) {
        return std::nullopt;
    }
    TitleInfo info = playlistInfo(bd.get(), *playlist);
    if (!info) {
        return std::nullopt;
    }
    std::vector<ClipSpan> clips;
    uint64_t byte = 0;
    for (uint32_t i = 0; i < info->clip_count; ++i) {
        const BLURAY_CLIP_INFO &clip = info->clips[i];
        uint64_t end = byte + uint64_t(clip.pkt_count) * bdmv::kSourcePacketSize;
        clips.push_back({byte, end, clip.start_time, clip.in_time});
        byte = end;
    }
    return TitleMap(*playlist, std::move(clips));
}

std::optional<int64_t> TitleMap::titleTicks(uint64_t byteOffset, uint64_t pts) const
{
    for (const ClipSpan &clip : clips_) {
        if (byteOffset >= clip.firstByte && byteOffset < clip.endByte) {
            // PTS counts modulo 2^33; take the nearer of the two readings.
            int64_t delta = (int64_t(pts) - int64_t(clip.inTime)) % kPtsWrap;
            // The remainder keeps its sign, so both ends need folding: inTime 8589934000 and pts
            // 408 give -8589933592, which becomes 1000 ticks after the in time.
            if (delta >= kPtsWrap / 2) {
                delta -= kPtsWrap;
            } else if (delta < -kPtsWrap / 2) {
                delta += kPtsWrap;
            }
            return int64_t(clip.startTime) + delta;
        }
    }
    return std::nullopt;
}

} // namespace qohost
