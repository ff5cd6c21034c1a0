// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sync_free.h"

namespace mkdisc {

// Encodes PTS, PCR and arrival times into their field bytes and moves a time forward until none of
// those bytes equals kSyncByte. The search functions encode a value, find an offending byte and
// jump to the next value at which that byte changes, then check again because other bytes have
// changed too. Nothing is kept between calls.
bool hasSyncByte(const uint8_t *bytes, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (bytes[i] == kSyncByte) {
            return true;
        }
    }
    return false;
}

// Splits 33 bits into 3, 8, 7, 8 and 7. The first byte stays within 0x21 to 0x2F and so can never
// be the sync byte.
std::array<uint8_t, 5> encodePts(uint64_t pts)
{
    return {static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<uint8_t>(pts >> 22),
            static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1), static_cast<uint8_t>(pts >> 7),
            static_cast<uint8_t>(((pts << 1) & 0xFE) | 1)};
}

// Bytes 3 and 4 are left out: they change within 128 ticks, which nearSyncFreePts steps over.
bool ptsWindowHolds(uint64_t pts)
{
    const auto field = encodePts(pts);
    return field[1] == kSyncByte || field[2] == kSyncByte;
}

std::optional<uint64_t> nearSyncFreePts(uint64_t pts)
{
    for (uint64_t candidate = pts; candidate < pts + 256; ++candidate) {
        const auto field = encodePts(candidate);
        if (!hasSyncByte(field.data(), field.size())) {
            return candidate;
        }
    }
    return std::nullopt;
}

uint64_t nextSyncFreePts(uint64_t pts)
{
    for (;;) {
        const auto field = encodePts(pts);
        if (field[1] == kSyncByte) {
            // Rounds up to where byte 1 next changes: 0x47 << 22 becomes 0x48 << 22, whose field
            // is free.
            pts = ((pts >> 22) + 1) << 22;
        } else if (field[2] == kSyncByte) {
            pts = ((pts >> 15) + 1) << 15;
        } else if (auto near = nearSyncFreePts(pts)) {
            return *near;
        } else {
            pts += 256;
        }
    }
}

// The base wraps at 33 bits. Six bits between base and extension are set, so byte 4 never reads
// 0x47.
std::array<uint8_t, 6> encodePcr(uint64_t clock27)
{
    const uint64_t base = (clock27 / 300) & 0x1FFFFFFFFull;
    const uint64_t ext = clock27 % 300;
    return {static_cast<uint8_t>(base >> 25),
            static_cast<uint8_t>(base >> 17),
            static_cast<uint8_t>(base >> 9),
            static_cast<uint8_t>(base >> 1),
            static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (ext >> 8)),
            static_cast<uint8_t>(ext)};
}

uint64_t nextSyncFreePcr(uint64_t clock27)
{
    // Weight of each byte in 27 MHz units: skip straight past a bad value.
    static constexpr uint64_t weights[6] = {300ull << 25, 300ull << 17, 300ull << 9, 300ull << 1, 300, 1};
    for (;;) {
        const auto field = encodePcr(clock27);
        int bad = -1;
        for (int i = 0; i < 6 && bad < 0; ++i) {
            if (field[i] == kSyncByte) {
                bad = i;
            }
        }
        if (bad < 0) {
            return clock27;
        }
        // The first bad byte is the most significant, which gives the longest jump. Clock 42600
        // has base 142 and byte 3 at 0x47; with weight 600 it moves to 43200, where byte 3 is
        // 0x48.
        clock27 = (clock27 / weights[bad] + 1) * weights[bad];
    }
}

// Takes the 90 kHz base, not the 27 MHz clock of the functions above.
bool pcrWindowHolds(uint64_t ticks90)
{
    return ((ticks90 >> 17) & 0xFF) == kSyncByte;
}

std::array<uint8_t, 4> encodeAts(uint64_t clock27)
{
    // 30 bits wrap about every 39.8 s.
    const uint32_t ats = static_cast<uint32_t>(clock27 & 0x3FFFFFFF);
    return {static_cast<uint8_t>(ats >> 24), static_cast<uint8_t>(ats >> 16), static_cast<uint8_t>(ats >> 8),
            static_cast<uint8_t>(ats)};
}

uint64_t nextSyncFreeAts(uint64_t clock27)
{
    static constexpr uint64_t weights[4] = {1ull << 24, 1ull << 16, 1ull << 8, 1};
    for (;;) {
        const auto field = encodeAts(clock27);
        int bad = -1;
        for (int i = 0; i < 4 && bad < 0; ++i) {
            if (field[i] == kSyncByte) {
                bad = i;
            }
        }
        if (bad < 0) {
            return clock27;
        }
        // The weights divide 2^30, so rounding the full clock also rounds the wrapped value.
        clock27 = (clock27 / weights[bad] + 1) * weights[bad];
    }
}

} // namespace mkdisc
