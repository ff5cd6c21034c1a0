// SPDX-License-Identifier: LGPL-2.1-or-later
// Where a time seek with the seek flag 0 goes.
#pragma once

#include <cstdint>
#include <optional>

#include <libbluray/bluray.h>

namespace bluray_ext {

// The title time (90 kHz) of the first entry point of the selected title at
// or after `tick`; nothing when libbluray would not move for `tick` or when
// no entry point follows it.
std::optional<uint64_t> entryTickAtOrAfter(BLURAY *bd, uint64_t tick);

} // namespace bluray_ext
