// SPDX-License-Identifier: LGPL-2.1-or-later
#include "h264_sps.h"

#include <vector>

namespace mkdisc {
namespace {

// H.264 sequence parameter set: just far enough to learn the picture size.
class SpsReader {
public:
    // Payload bytes are copied without the 03 of each 00 00 03 sequence, so 00 00 03 01 becomes 00
    // 00 01 and the bit positions read later match the syntax.
    explicit SpsReader(const uint8_t *nal, size_t size)
    {
        for (size_t i = 1; i < size; ++i) { // drop the NAL header and emulation prevention bytes
            if (i + 2 < size && nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] == 3) {
                rbsp_.push_back(0);
                rbsp_.push_back(0);
                i += 2;
                continue;
            }
            rbsp_.push_back(nal[i]);
        }
    }

    // Past the end this yields 0 and still advances, so a short header reads as trailing zero
    // bits.
    uint32_t bit() { return pos_ < rbsp_.size() * 8 ? (rbsp_[pos_ / 8] >> (7 - pos_++ % 8)) & 1 : (pos_++, 0); }
    uint32_t bits(unsigned n)
    {
        uint32_t v = 0;
        while (n--) {
            v = (v << 1) | bit();
        }
        return v;
    }
    // Exp-Golomb: count zeros up to the 1 bit, then read that many more bits. For 00101, zeros is
    // 2 and the result is 3 + 1 = 4.
    uint32_t ue()
    {
        unsigned zeros = 0;
        while (bit() == 0 && zeros < 32) {
            ++zeros;
        }
        return (1u << zeros) - 1 + bits(zeros);
    }
    // Maps the unsigned codes 1, 2, 3, 4 to 1, -1, 2, -2.
    int32_t se()
    {
        const uint32_t v = ue();
        return (v & 1) ? int32_t((v + 1) / 2) : -int32_t(v / 2);
    }

private:
    std::vector<uint8_t> rbsp_;
    size_t pos_ = 0;
};

// The values are dropped, but they must be parsed to find where the next field starts. Once next
// is 0 the list holds no more deltas: a first delta of -8 ends it after one read.
void skipScalingList(SpsReader &r, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            next = (last + r.se() + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

} // namespace

std::optional<PictureSize> parseSps(const uint8_t *nal, size_t size)
{
    SpsReader r(nal, size);
    const uint32_t profile = r.bits(8);
    r.bits(16); // constraints, level
    r.ue();     // sps id
    // Profiles outside the list below carry no chroma field and mean 4:2:0.
    uint32_t chroma = 1;
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134) {
        chroma = r.ue();
        if (chroma == 3) {
            r.bit();
        }
        r.ue();
        r.ue();
        r.bit();
        if (r.bit()) {
            // The first six lists are 4x4 with 16 entries, the rest 8x8 with 64; 4:4:4 has four
            // more of these.
            for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i) {
                if (r.bit()) {
                    skipScalingList(r, i < 6 ? 16 : 64);
                }
            }
        }
    }
    r.ue(); // log2 max frame num
    const uint32_t pocType = r.ue();
    if (pocType == 0) {
        r.ue();
    } else if (pocType == 1) {
        r.bit();
        r.se();
        r.se();
        const uint32_t cycle = r.ue();
        for (uint32_t i = 0; i < cycle && i < 256; ++i) {
            r.se();
        }
    }
    r.ue();  // reference frames
    r.bit(); // gaps allowed
    const uint32_t widthMbs = r.ue() + 1;
    const uint32_t heightUnits = r.ue() + 1;
    const bool frameMbsOnly = r.bit();
    if (!frameMbsOnly) {
        r.bit();
    }
    r.bit(); // direct 8x8
    PictureSize p;
    p.width = widthMbs * 16;
    // Field-coded streams count height in units of two macroblock rows: 34 units give 34 * 16 * 2
    // = 1088.
    p.height = heightUnits * 16 * (frameMbsOnly ? 1 : 2);
    p.interlaced = !frameMbsOnly;
    if (r.bit()) { // cropping
        const uint32_t cropUnitX = chroma == 0 || chroma == 3 ? 1 : 2;
        // With 4:2:0 interlaced video the unit is 4 lines, so a bottom crop of 2 turns 1088 into
        // 1080.
        const uint32_t cropUnitY = (chroma == 1 ? 2 : 1) * (frameMbsOnly ? 1 : 2);
        const uint32_t left = r.ue(), right = r.ue(), top = r.ue(), bottom = r.ue();
        p.width -= (left + right) * cropUnitX;
        p.height -= (top + bottom) * cropUnitY;
    }
    return p;
}

} // namespace mkdisc
