// SPDX-License-Identifier: LGPL-2.1-or-later
#include "mpeg2_sequence.h"

namespace mkdisc {

std::optional<PictureSize> parseMpeg2Sequence(const uint8_t *bytes, size_t size)
{
    if (size < 8 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != 0xB3) {
        return std::nullopt;
    }
    PictureSize picture;
    picture.width = (uint32_t(bytes[4]) << 4) | (bytes[5] >> 4);
    picture.height = (uint32_t(bytes[5] & 0x0F) << 8) | bytes[6];
    if (picture.width == 0 || picture.height == 0) {
        return std::nullopt;
    }
    // frame_rate_code: 1 23.976, 2 24, 3 25, 4 29.97, 6 50, 7 59.94 are the
    // Blu-ray codes too; 5 (30) and 8 (60) have none.
    const uint8_t rate = bytes[7] & 0x0F;
    picture.rateCode = (rate >= 1 && rate <= 7 && rate != 5) ? rate : 0;
    // The sequence extension (start code 00 00 01 B5, identifier 1) carries
    // progressive_sequence: the bit after the 8-bit profile and level.
    for (size_t at = 12; at + 6 <= size; ++at) {
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && bytes[at + 3] == 0xB5 &&
            (bytes[at + 4] >> 4) == 1) {
            picture.interlaced = ((bytes[at + 5] >> 3) & 1) == 0;
            break;
        }
    }
    return picture;
}

} // namespace mkdisc
