// SPDX-License-Identifier: LGPL-2.1-or-later
// Where libbluray puts a playlist's play items, entry points and chapter
// marks on the title's byte and time lines (bdnav/navigation.c,
// clpi_lookup_spn in bdnav/clpi_parse.c), reproduced for the truth file.
#pragma once

#include <map>
#include <vector>

#include "bdmv_files.h"
#include "clip_file.h"
#include "mkdisc.h"

namespace mkdisc {

struct ClipRecord {
    ClipContent content;
    ClipFile file;
};

// clpi_lookup_spn: the entry point at or before (before) or after (!before)
// a 45 kHz time; 0 before the first entry point, the packet count past the last.
uint32_t lookupPacket(const ClipContent &clip, uint32_t time45, bool before);

struct PlaylistLayout {
    PlaylistTruth truth;
    std::vector<MplsItem> items;
    std::vector<MplsMark> marks;
};

PlaylistLayout layOutPlaylist(const PlaylistDesc &desc, const std::map<uint32_t, ClipRecord> &clips);

// libbluray's duplicate test (_pl_cmp): same clips, in and out times and marks.
bool samePlaylist(const PlaylistLayout &a, const PlaylistLayout &b);

} // namespace mkdisc
