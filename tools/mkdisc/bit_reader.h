// SPDX-License-Identifier: LGPL-2.1-or-later
// Big-endian bits of a header, most significant first, reading zeros past
// its end; within() tells whether every bit read was there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mkdisc {

class BitReader {
public:
    BitReader(const uint8_t *bytes, size_t size) : bytes_(bytes), size_(size) {}

    uint32_t read(unsigned n)
    {
        uint32_t v = 0;
        for (; n > 0; --n, ++pos_) {
            const uint32_t bit = pos_ / 8 < size_ ? (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1 : 0;
            v = (v << 1) | bit;
        }
        return v;
    }
    void skip(unsigned n) { pos_ += n; }
    bool within() const { return pos_ <= size_ * 8; }

private:
    const uint8_t *bytes_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace mkdisc
