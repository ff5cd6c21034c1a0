// SPDX-License-Identifier: LGPL-2.1-or-later
// Blu-ray stream coding types grouped the way the STN table and the
// multiplexer need them: the format's own grouping.
#pragma once

#include <cstdint>

#include "bdmv_coding_types.h"

namespace mkdisc {

// The format's kinds (bdmv_coding_types.h).
using StreamKind = bdmv::CodingKind;

StreamKind streamKind(uint8_t codingType);
bool isVideo(uint8_t codingType);

} // namespace mkdisc
