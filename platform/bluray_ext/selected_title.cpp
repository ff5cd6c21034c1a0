// SPDX-License-Identifier: LGPL-2.1-or-later
#include "selected_title.h"

#include <cstdint>

#include "bdmv_units.h"
#include "disc_state.h"

namespace bluray_ext {
namespace {

// libbluray gives the selected title's size from the same clip packet
// counts, so a title information of another playlist shows here.
bool describesSelectedTitle(BLURAY *bd, const BLURAY_TITLE_INFO &info)
{
    if (info.clip_count == 0 || !info.clips) {
        return false;
    }
    uint64_t packets = 0;
    for (uint32_t i = 0; i < info.clip_count; ++i) {
        packets += info.clips[i].pkt_count;
    }
    return packets * bdmv::kSourcePacketSize == bd_get_title_size(bd);
}

} // namespace

TitleInfo selectedTitle(BLURAY *bd)
{
    const unsigned angle = bd_get_current_angle(bd);
    // libbluray keeps the current title index only for playlists in its
    // title list; the playlist seen selected is exact for the others too.
    const auto playlist = rememberedPlaylist(bd);
    TitleInfo info(playlist ? bd_get_playlist_info(bd, *playlist, angle)
                            : bd_get_title_info(bd, bd_get_current_title(bd), angle));
    if (info && !describesSelectedTitle(bd, *info)) {
        info.reset();
    }
    return info;
}

ClipInfo clipInfo(BLURAY *bd, unsigned clipRef)
{
    return ClipInfo(bd_get_clpi(bd, clipRef));
}

} // namespace bluray_ext
