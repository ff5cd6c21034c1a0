// SPDX-License-Identifier: LGPL-2.1-or-later
#include "stream_kind.h"

namespace mkdisc {

StreamKind streamKind(uint8_t codingType)
{
    switch (codingType) {
    case 0x01:
    case 0x02:
    case 0x1B:
    case 0xEA:
    case 0x20:
    case 0x24:
        return StreamKind::video;
    case 0x03:
    case 0x04:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x86:
        return StreamKind::audio;
    case 0xA1:
    case 0xA2:
        return StreamKind::secondaryAudio;
    case 0x90:
        return StreamKind::presentationGraphics;
    case 0x91:
        return StreamKind::interactiveGraphics;
    case 0x92:
        return StreamKind::textSubtitle;
    default:
        return StreamKind::other;
    }
}

bool isVideo(uint8_t codingType)
{
    return streamKind(codingType) == StreamKind::video;
}

} // namespace mkdisc
