// SPDX-License-Identifier: LGPL-2.1-or-later
// The fuzz host's PLAYER_MALLOCZ for a target linked with fuzz_alloc.cpp.
#pragma once

namespace fuzz {

// Large blocks of the plug-in's (a seek frame) not freed yet. LeakSanitizer
// cannot see them (the host keeps them), so a target checks this instead.
int largeBlocksInUse();

} // namespace fuzz
