// SPDX-License-Identifier: LGPL-2.1-or-later
// Just enough of an H.264 sequence parameter set to learn the picture size
// (the frame rate comes from the PTS spacing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mkdisc {

struct PictureSize {
    uint32_t width = 0, height = 0;
    bool interlaced = false;
    uint8_t rateCode = 0; // the Blu-ray frame-rate code the header itself gives; 0 when it gives none
};

// `nal` starts at the NAL header byte.
std::optional<PictureSize> parseSps(const uint8_t *nal, size_t size);

} // namespace mkdisc
