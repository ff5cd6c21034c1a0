// SPDX-License-Identifier: LGPL-2.1-or-later
// Generates a clip from its description: PES packets for every stream,
// multiplexed by deadline, with PAT, PMT and PCR right before each key frame.
#pragma once

#include "clip_content.h"
#include "mkdisc.h"

namespace mkdisc {

ClipContent generateClip(const ClipDesc &desc);

} // namespace mkdisc
