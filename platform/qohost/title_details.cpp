// SPDX-License-Identifier: LGPL-2.1-or-later
#include "title_details.h"

#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>

#include <cstring>
#include <memory>

#include "bdmv_units.h"
#include "bdmv_parsed_map.h"
#include "disc_view.h"

namespace qohost {

namespace {

// Selects the locator's playlist on the opened disc and copies what libbluray reports into plain
// structures that outlive the disc handle. Clips are laid end to end in title bytes, each
// beginning where the one before ended, and then completed from their clip information. timeAt
// later reads those same byte and time spans to place an offset on the title's time line.
struct ClpiFreer {
    void operator()(CLPI_CL *clip) const { bd_free_clpi(clip); }
};

// The entry points of the map libbluray seeks on (its first stream), as
// clip PTS in 90 kHz: the map keeps 45 kHz with the low 8 bits cleared.
std::vector<uint64_t> entryPointPts(const CLPI_CL &clip)
{
    std::vector<uint64_t> times;
    bdmv::walkEntryPoints(bdmv::ParsedEntryMap(clip), [&](uint64_t time45, uint32_t) {
        times.push_back(time45 * 2);
        return true;
    });
    return times;
}

// Needs the item's times already set in facts. When libbluray has no clip information for it,
// facts keeps its spans and the entry points and programmes stay empty.
void addClipInformation(bluray *bd, unsigned index, ClipFacts &facts)
{
    std::unique_ptr<CLPI_CL, ClpiFreer> clip(bd_get_clpi(bd, index));
    if (!clip) {
        return;
    }
    for (uint64_t pts : entryPointPts(*clip)) {
        // The out time itself is excluded. With startTime 900000 and inTime 90000, an entry at
        // 180000 lands at title time 990000.
        if (pts >= facts.inTime && pts < facts.outTime) {
            facts.entryPoints.push_back(facts.startTime + (pts - facts.inTime));
        }
    }
    for (unsigned p = 0; p < clip->program.num_prog; ++p) {
        const CLPI_PROG &programme = clip->program.progs[p];
        std::vector<StreamFacts> streams;
        for (unsigned s = 0; s < programme.num_streams; ++s) {
            streams.push_back({programme.streams[s].pid, programme.streams[s].coding_type});
        }
        facts.programmes.push_back(std::move(streams));
    }
}

} // namespace

std::optional<uint64_t> TitleDetails::timeAt(uint64_t byteOffset) const
{
    for (const ClipFacts &clip : clips) {
        // An empty clip never matches, so the division below cannot be by zero. A quarter of the
        // way through a clip of 900000 ticks gives its start time plus 225000.
        if (byteOffset >= clip.firstByte && byteOffset < clip.endByte) {
            double share = double(byteOffset - clip.firstByte) / double(clip.endByte - clip.firstByte);
            return clip.startTime + uint64_t(share * double(clip.outTime - clip.inTime));
        }
    }
    return std::nullopt;
}

std::optional<TitleDetails> loadTitleDetails(const Locator &locator)
{
    DiscHandle bd = openDisc(locator.path);
    if (!bd) {
        return std::nullopt;
    }
    auto playlist = chosenPlaylist(bd.get(), locator);
    // bd_get_clpi looks clips up in the selected playlist, so the selection has to precede the
    // loop below.
    if (!playlist || bd_select_playlist(bd.get(), *playlist) <= 0) {
        return std::nullopt;
    }
    TitleInfo info = playlistInfo(bd.get(), *playlist);
    if (!info) {
        return std::nullopt;
    }
    TitleDetails details;
    details.playlist = *playlist;
    details.duration = info->duration;
    details.angles = info->angle_count;
    details.protection = protectionOf(*bd.protection());
    uint64_t byte = 0;
    for (uint32_t i = 0; i < info->clip_count; ++i) {
        const BLURAY_CLIP_INFO &clip = info->clips[i];
        ClipFacts facts;
        facts.id = std::string(clip.clip_id, strnlen(clip.clip_id, 5));
        facts.startTime = clip.start_time;
        facts.inTime = clip.in_time;
        facts.outTime = clip.out_time;
        facts.firstByte = byte;
        // Widened before multiplying, so a clip beyond 4 GiB keeps its full size.
        facts.endByte = byte + uint64_t(clip.pkt_count) * bdmv::kSourcePacketSize;
        byte = facts.endByte;
        addClipInformation(bd.get(), i, facts);
        details.clips.push_back(std::move(facts));
    }
    for (uint32_t i = 0; i < info->chapter_count; ++i) {
        const BLURAY_TITLE_CHAPTER &chapter = info->chapters[i];
        details.chapters.push_back({chapter.idx + 1, chapter.start, chapter.duration, chapter.offset});
    }
    return details;
}

} // namespace qohost
