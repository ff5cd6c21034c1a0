// SPDX-License-Identifier: LGPL-2.1-or-later
#include "vc1_sequence.h"

#include "bit_reader.h"

namespace mkdisc {
namespace {

// FRAMERATENR / FRAMERATEDR as a Blu-ray frame-rate code.
uint8_t rateCode(unsigned numerator, unsigned denominator)
{
    struct Row {
        unsigned nr, dr;
        uint8_t code;
    };
    static constexpr Row rows[] = {{1, 2, 1}, {1, 1, 2}, {2, 1, 3}, {3, 2, 4}, {4, 1, 6}, {5, 2, 7}};
    for (const Row &r : rows) {
        if (r.nr == numerator && r.dr == denominator) {
            return r.code;
        }
    }
    return 0;
}

} // namespace

std::optional<PictureSize> parseVc1Sequence(const uint8_t *bytes, size_t size)
{
    if (size < 8 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != 0x0F) {
        return std::nullopt;
    }
    BitReader b(bytes + 4, size - 4);
    if (b.read(2) != 3) {
        return std::nullopt; // simple and main profile carry no sequence header in the stream
    }
    b.skip(3 + 2 + 3 + 5 + 1); // level, colour difference format, post-processing
    PictureSize p;
    p.width = (b.read(12) + 1) * 2;
    p.height = (b.read(12) + 1) * 2;
    b.skip(1); // pulldown
    p.interlaced = b.read(1);
    b.skip(1 + 1 + 1 + 1); // frame counter, interpolation, reserved, progressive segmented
    if (b.read(1)) {       // display extension: the size shown, and the frame rate
        p.width = b.read(14) + 1;
        p.height = b.read(14) + 1;
        if (b.read(1) && b.read(4) == 15) {
            b.skip(16); // aspect ratio given as width and height
        }
        if (b.read(1) && b.read(1) == 0) {
            const unsigned numerator = b.read(8);
            p.rateCode = rateCode(numerator, b.read(4));
        }
    }
    if (!b.within()) {
        return std::nullopt;
    }
    return p;
}

} // namespace mkdisc
