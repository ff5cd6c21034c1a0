// SPDX-License-Identifier: LGPL-2.1-or-later
// The disc that disc_fuzz damages, also written by fuzz_seeds: playlist 1
// of real size (three play items over two clips, connections 1, a mark every
// 20 s), playlist 2 the whole of clip 1.
#pragma once

#include "mkdisc.h"

namespace fuzz {

inline mkdisc::DiscDesc discOfRealSize()
{
    constexpr int64_t second = static_cast<int64_t>(mkdisc::kTicksPerSecond);
    mkdisc::DiscDesc disc = mkdisc::presetDescription("basic");
    mkdisc::ClipDesc second_clip = disc.clips.at(0);
    second_clip.number = 2;
    disc.clips.push_back(second_clip);
    mkdisc::PlaylistDesc whole = disc.playlists.at(0);
    whole.number = 2;
    mkdisc::PlaylistDesc cut;
    cut.number = 1;
    mkdisc::PlayItemDesc a, b, c;
    a.clip = 1;
    a.outTime = 100 * second;
    b.clip = 2;
    c.clip = 1;
    c.inTime = 100 * second;
    cut.items = {a, b, c};
    cut.chapters.clear();
    for (uint64_t t = 0; t < 400; t += 20) {
        cut.chapters.push_back(t * mkdisc::kTicksPerSecond);
    }
    disc.playlists = {cut, whole};
    return disc;
}

} // namespace fuzz
