// SPDX-License-Identifier: LGPL-2.1-or-later
// Wraps an existing transport stream (192-byte source packets, or 188-byte
// packets given arrival times) as a clip, copying it packet by packet as the
// clip file is written: programmes and stream attributes from the probe of
// its start, key frames and times from every packet as it passes.
#pragma once

#include "clip_content.h"
#include "mkdisc.h"
#include "ts_probe.h"

namespace mkdisc {

// The facts a wrapped clip knows only once its last packet is rendered (entry
// points, times, rate) are filled in by content.finish.
ClipContent importClip(const ClipDesc &desc, const TsProbe &probe);

} // namespace mkdisc
