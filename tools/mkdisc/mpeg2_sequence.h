// SPDX-License-Identifier: LGPL-2.1-or-later
// Just enough of an MPEG-2 video sequence header (and its sequence
// extension, when it follows) to learn the picture size and frame rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "h264_sps.h"

namespace mkdisc {

// `bytes` starts at the header's start code 00 00 01 B3. Without a sequence
// extension the stream is MPEG-1 style: progressive.
std::optional<PictureSize> parseMpeg2Sequence(const uint8_t *bytes, size_t size);

} // namespace mkdisc
