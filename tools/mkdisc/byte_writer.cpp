// SPDX-License-Identifier: LGPL-2.1-or-later
#include "byte_writer.h"

#include <stdexcept>

namespace mkdisc {

void ByteWriter::zeros(size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        u8(0);
    }
}

void ByteWriter::text(std::string_view s, size_t width)
{
    for (size_t i = 0; i < width; ++i) {
        u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
}

void ByteWriter::bits(uint64_t value, unsigned count)
{
    for (unsigned i = count; i-- > 0;) {
        if (bitFill_ == 0) {
            bytes_.push_back(0);
        }
        if ((value >> i) & 1) {
            bytes_.back() |= static_cast<uint8_t>(0x80u >> bitFill_);
        }
        bitFill_ = (bitFill_ + 1) % 8;
    }
}

void ByteWriter::append(const std::vector<uint8_t> &other)
{
    if (bitFill_ != 0) {
        throw std::logic_error("append on a partial byte");
    }
    bytes_.insert(bytes_.end(), other.begin(), other.end());
}

void ByteWriter::patchU32(size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        bytes_.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

void ByteWriter::patchU16(size_t at, uint16_t v)
{
    bytes_.at(at) = static_cast<uint8_t>(v >> 8);
    bytes_.at(at + 1) = static_cast<uint8_t>(v);
}

LengthScope::LengthScope(ByteWriter &w, unsigned bytes) : w_(w), at_(w.size()), width_(bytes)
{
    w_.zeros(bytes);
}

LengthScope::~LengthScope()
{
    const size_t length = w_.size() - at_ - width_;
    if (width_ == 4) {
        w_.patchU32(at_, static_cast<uint32_t>(length));
    } else if (width_ == 2) {
        w_.patchU16(at_, static_cast<uint16_t>(length));
    } else {
        w_.patchU8(at_, static_cast<uint8_t>(length));
    }
}

void expectWritten(const ByteWriter &w, size_t start, uint32_t size, const char *what)
{
    if (w.size() - start != size) {
        throw std::logic_error(std::string("mkdisc wrote ") + std::to_string(w.size() - start) + " bytes of " + what +
                               " where the format has " + std::to_string(size));
    }
}

} // namespace mkdisc
