// SPDX-License-Identifier: LGPL-2.1-or-later
// The title as a picture: clips, chapters, entry points, the damaged units
// that playing met, and the landings of the seeks asked for, on one time
// line, as SVG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "title_details.h"

namespace qohost {

struct TimelineSeek {
    int64_t askedMs = 0;
    std::optional<int64_t> landedMs; // nullopt: no frame, or no PES time in it
    std::string label;               // "landed 1:00.065, −435 ms" or why there is none
};

struct Timeline {
    std::string heading; // the locator and the playlist
    TitleDetails title;
    uint64_t titleSize = 0;
    uint64_t playedBytes = 0;           // short of titleSize: the rest never came
    std::vector<uint64_t> damagedUnits; // title byte offsets of 6144-byte units
    std::vector<TimelineSeek> seeks;
};

std::string timelineSvg(const Timeline &timeline);

} // namespace qohost
