// SPDX-License-Identifier: LGPL-2.1-or-later
// Writers of the BDMV navigation files, in the layouts libbluray 1.3.4 parses
// (bdnav/index_parse.c, hdmv/mobj_parse.c, bdnav/mpls_parse.c, bdnav/clpi_parse.c).
#pragma once

#include <cstdint>
#include <vector>

#include "clip_content.h"

namespace mkdisc {

// Title i of index.bdmv plays playlists[i]; first play and top menu jump to
// title 1, whose video's format and frame-rate codes the index names.
std::vector<uint8_t> indexFile(size_t titleCount, uint8_t videoFormat, uint8_t frameRate);
std::vector<uint8_t> movieObjectFile(const std::vector<uint32_t> &playlists);

std::vector<uint8_t> clipInfoFile(const ClipContent &clip);

struct MplsItem {
    const ClipContent *clip = nullptr;
    uint8_t connection = 1;
    uint64_t inTime = 0, outTime = 0; // 90 kHz, even
};
struct MplsMark {
    uint16_t item = 0;
    uint64_t clipTime = 0; // 90 kHz, even
    uint16_t pid = 0;
};
std::vector<uint8_t> playlistFile(const std::vector<MplsItem> &items, const std::vector<MplsMark> &marks);

} // namespace mkdisc
