/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A bounded big-endian view of a navigation file held in memory: every read
 * is asked for with its offset and checked against the file's end first. */
#ifndef BLURAY_GUARD_BYTES_H
#define BLURAY_GUARD_BYTES_H

#include <stdint.h>

class GuardBytes {
public:
    GuardBytes(const uint8_t *data, uint64_t size) : data_(data), size_(size) {}

    uint64_t size() const { return size_; }
    // True when count bytes from at lie inside the file.
    bool has(uint64_t at, uint64_t count) const { return at <= size_ && count <= size_ - at; }
    // The readers below expect has() to have been asked first.
    uint32_t u8(uint64_t at) const { return data_[at]; }
    uint32_t be16(uint64_t at) const { return (uint32_t)data_[at] << 8 | data_[at + 1]; }
    uint32_t be32(uint64_t at) const
    {
        return (uint32_t)data_[at] << 24 | (uint32_t)data_[at + 1] << 16 | (uint32_t)data_[at + 2] << 8 | data_[at + 3];
    }
    bool equals(uint64_t at, const char *text, uint32_t count) const
    {
        for (uint32_t i = 0; i < count; ++i) {
            if (data_[at + i] != (uint8_t)text[i]) {
                return false;
            }
        }
        return true;
    }
    // Five ASCII digits: the only clip names a playlist may give.
    bool clipName(uint64_t at) const
    {
        for (uint32_t i = 0; i < 5; ++i) {
            if (data_[at + i] < '0' || data_[at + i] > '9') {
                return false;
            }
        }
        return true;
    }

private:
    const uint8_t *data_;
    uint64_t size_;
};

/* The four-byte type and a version the disc library knows; anything else it
 * refuses itself. */
bool guardHeaderIs(const GuardBytes &bytes, const char *type);

#endif /* BLURAY_GUARD_BYTES_H */
