// SPDX-License-Identifier: LGPL-2.1-or-later
// Just enough of a VC-1 advanced-profile sequence header (SMPTE 421M) to
// learn the picture size, the scan and, when it says, the frame rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "h264_sps.h"

namespace mkdisc {

// `bytes` starts at the header's start code 00 00 01 0F.
std::optional<PictureSize> parseVc1Sequence(const uint8_t *bytes, size_t size);

} // namespace mkdisc
