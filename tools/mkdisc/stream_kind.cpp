// SPDX-License-Identifier: LGPL-2.1-or-later
#include "stream_kind.h"

namespace mkdisc {

// Sorts coding types into kinds through bdmv::codingKind, which isVideo narrows to video.
StreamKind streamKind(uint8_t codingType)
{
    return bdmv::codingKind(codingType);
}

bool isVideo(uint8_t codingType)
{
    return streamKind(codingType) == StreamKind::video;
}

} // namespace mkdisc
