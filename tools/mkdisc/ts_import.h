// Wraps an existing transport stream (192-byte source packets, or 188-byte
// packets given arrival times) as a clip: programmes from its PAT and PMTs,
// key frames from random access indicators and H.264 IDR pictures.
#pragma once

#include "clip_content.h"
#include "mkdisc.h"

namespace mkdisc {

ClipContent importClip(const ClipDesc &desc);

} // namespace mkdisc
