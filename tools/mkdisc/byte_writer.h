// Big-endian byte buffer with a bit writer, for the BDMV structures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mkdisc {

class ByteWriter {
public:
    void u8(uint32_t v) { bits(v, 8); }
    void u16(uint32_t v) { bits(v, 16); }
    void u32(uint32_t v) { bits(v, 32); }
    void zeros(size_t count);
    void text(std::string_view s, size_t width); // padded with zeros
    void bits(uint64_t value, unsigned count);   // most significant first
    void append(const std::vector<uint8_t> &other);

    size_t size() const { return bytes_.size(); } // whole bytes written
    void patchU32(size_t at, uint32_t v);
    void patchU16(size_t at, uint16_t v);
    void patchU8(size_t at, uint8_t v) { bytes_.at(at) = v; }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    unsigned bitFill_ = 0; // bits already used in the last byte
};

// The generator writes the formats on its own; where it has written a
// structure's fixed part (or reached an address field), the bytes behind
// `start` must be as many as the formats' description says, or the
// generator is wrong and says which structure.
void expectWritten(const ByteWriter &w, size_t start, uint32_t size, const char *what);

// Reserves a length field at construction and fills it, counting the bytes
// behind it, when the scope ends.
class LengthScope {
public:
    LengthScope(ByteWriter &w, unsigned bytes);
    ~LengthScope();
    LengthScope(const LengthScope &) = delete;
    LengthScope &operator=(const LengthScope &) = delete;

private:
    ByteWriter &w_;
    size_t at_;
    unsigned width_;
};

} // namespace mkdisc
