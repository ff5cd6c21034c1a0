// SPDX-License-Identifier: LGPL-2.1-or-later
// Blu-ray stream coding types grouped the way the STN table and the
// multiplexer need them.
#pragma once

#include <cstdint>

namespace mkdisc {

enum class StreamKind { video, audio, secondaryAudio, presentationGraphics, interactiveGraphics, textSubtitle, other };

StreamKind streamKind(uint8_t codingType);
bool isVideo(uint8_t codingType);

} // namespace mkdisc
