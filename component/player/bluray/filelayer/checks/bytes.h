/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A bounded big-endian view of a navigation file held in memory: every read
 * is asked for with its offset and checked against the file's end first. */
#ifndef BLURAY_GUARD_BYTES_H
#define BLURAY_GUARD_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include "bdmv_layout.h"

class GuardBytes {
public:
    GuardBytes(const uint8_t *data, uint64_t size) : data_(data), size_(size) {}

    uint64_t size() const { return size_; }
    // True when count bytes from at lie inside the file.
    bool has(uint64_t at, uint64_t count) const { return at <= size_ && count <= size_ - at; }
    // The byte at, 0 past the file's end.
    uint32_t u8(uint64_t at) const { return at < size_ ? data_[at] : 0; }
    // Whether the count bytes from at are text's; false when they do not fit.
    bool equals(uint64_t at, const char *text, uint32_t count) const
    {
        if (!has(at, count)) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (data_[at + i] != (uint8_t)text[i]) {
                return false;
            }
        }
        return true;
    }

private:
    const uint8_t *data_;
    uint64_t size_;
};

/* One structure of a navigation file, read by the fields that the formats'
 * description names (bdmv_layout.h): the bytes from its start up to the end
 * that its enclosing length gives it. A cursor inside it moves through what
 * it contains in the file's order, taking each part only when the part fits.
 * Nothing is read past the structure's end: a field that does not lie
 * inside reads as 0 (as libbluray's bounded bit reader reads zeros past its
 * buffer), is no clip name and copies as zeros; holds() says whether it
 * does, and the checks refuse the structure when it does not. */
class GuardSpan {
public:
    GuardSpan() : bytes_(NULL), start_(0), cursor_(0), end_(0) {}
    GuardSpan(const GuardBytes &bytes, uint64_t start, uint64_t end)
        : bytes_(&bytes), start_(start), cursor_(start), end_(end < bytes.size() ? end : bytes.size())
    {
    }
    // The whole file.
    explicit GuardSpan(const GuardBytes &bytes) : GuardSpan(bytes, 0, bytes.size()) {}

    // Whether the structure holds count bytes from its start, or the field.
    bool holds(uint64_t count) const { return start_ <= end_ && count <= end_ - start_; }
    bool holds(bdmv::Field f) const { return holds(bdmv::end(f)); }
    bool holds(bdmv::Bits b) const { return holds(bdmv::end(b)); }
    // Whether count more bytes lie behind the cursor.
    bool left(uint64_t count) const { return cursor_ <= end_ && count <= end_ - cursor_; }

    // A field's big-endian value (at most 8 bytes), or a bit field's.
    uint64_t get(bdmv::Field f) const
    {
        uint64_t value = 0;
        for (uint32_t i = 0; holds(f) && i < f.bytes; ++i) {
            value = value << 8 | bytes_->u8(start_ + f.at + i);
        }
        return value;
    }
    uint64_t get(bdmv::Bits b) const { return bdmv::valueOf(b, get(b.word)); }
    // Five ASCII digits in the field: the only clip names a playlist may give.
    bool isClipName(bdmv::Field f) const
    {
        if (f.bytes != 5 || !holds(f)) {
            return false;
        }
        for (uint32_t i = 0; i < f.bytes; ++i) {
            uint32_t c = bytes_->u8(start_ + f.at + i);
            if (c < '0' || c > '9') {
                return false;
            }
        }
        return true;
    }
    void copyText(bdmv::Field f, char *out) const
    {
        for (uint32_t i = 0; i < f.bytes; ++i) {
            out[i] = holds(f) ? (char)bytes_->u8(start_ + f.at + i) : '\0';
        }
    }

    // Moves the cursor over count bytes; false (and no move) when they do
    // not fit.
    bool skip(uint64_t count)
    {
        if (!left(count)) {
            return false;
        }
        cursor_ += count;
        return true;
    }
    // The next count bytes as a structure of their own, the cursor behind them.
    bool take(uint64_t count, GuardSpan *part)
    {
        if (!left(count)) {
            return false;
        }
        *part = GuardSpan(*bytes_, cursor_, cursor_ + count);
        cursor_ += count;
        return true;
    }
    // The next structure that begins with its own length field: the field
    // and as many bytes as it gives. false when the field or they do not fit.
    bool takeLengthed(bdmv::Field length, GuardSpan *part)
    {
        GuardSpan head(*bytes_, cursor_, end_);
        if (!head.holds(length)) {
            return false;
        }
        return take(bdmv::end(length) + head.get(length), part);
    }
    // Whether the next structure's length field itself fits.
    bool leftFor(bdmv::Field length) const { return left(bdmv::end(length)); }
    // The structure that starts at the cursor and reaches to this one's end.
    GuardSpan rest() const { return GuardSpan(*bytes_, cursor_, end_); }
    // The same, count bytes behind the cursor (holding nothing when that
    // lies past the end).
    GuardSpan after(uint64_t count) const { return GuardSpan(*bytes_, cursor_ + count, end_); }
    // The structure at an address of the file, reaching to the file's end.
    GuardSpan atAddress(uint64_t address) const { return GuardSpan(*bytes_, address, bytes_->size()); }
    // Whether the structure's own leading length field, and as many bytes
    // behind it as the field gives, lie inside.
    bool holdsLengthed(bdmv::Field length) const { return holds(length) && holds(bdmv::end(length) + get(length)); }
    // The size of a table: its fixed part of fixedSize bytes and behind it
    // as many entries of entrySize as its count field gives.
    uint64_t tableSize(uint64_t fixedSize, bdmv::Field count, uint64_t entrySize) const
    {
        return fixedSize + get(count) * entrySize;
    }
    // Whether the structure holds such a table from its start, the count
    // field included.
    bool holdsTable(uint64_t fixedSize, bdmv::Field count, uint64_t entrySize) const
    {
        return holds(fixedSize) && holds(count) && holds(tableSize(fixedSize, count, entrySize));
    }
    const GuardBytes &bytes() const { return *bytes_; }

private:
    const GuardBytes *bytes_;
    uint64_t start_;
    uint64_t cursor_;
    uint64_t end_;
};

/* The four-byte type and a version the disc library knows; anything else it
 * refuses itself. */
bool guardHeaderIs(const GuardBytes &bytes, const char *type);

#endif /* BLURAY_GUARD_BYTES_H */
