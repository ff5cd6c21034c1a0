// SPDX-License-Identifier: LGPL-2.1-or-later
// Where each clip of the title lies in the title's bytes and on its time
// line, so a PTS read at a byte offset can be given as a title time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "locator.h"

namespace qohost {

struct ClipSpan {
    uint64_t firstByte = 0;
    uint64_t endByte = 0;   // one past the clip's last byte in the title
    uint64_t startTime = 0; // title time of the clip's in time, 90 kHz
    uint64_t inTime = 0;    // clip PTS where the play item starts, 90 kHz
};

class TitleMap {
public:
    // nullopt when libbluray cannot describe the locator's title.
    static std::optional<TitleMap> load(const Locator &locator);
    TitleMap(uint32_t playlist, std::vector<ClipSpan> clips) : playlist_(playlist), clips_(std::move(clips)) {}

    uint32_t playlist() const { return playlist_; }
    // Title time in 90 kHz ticks of a PTS found at this byte offset (may be
    // negative: the first item starts at its clip's first packet).
    std::optional<int64_t> titleTicks(uint64_t byteOffset, uint64_t pts) const;

private:
    uint32_t playlist_;
    std::vector<ClipSpan> clips_;
};

} // namespace qohost
