// SPDX-License-Identifier: LGPL-2.1-or-later
// Values chosen so that no byte but the sync byte reads 0x47, which lets
// resynchronisation tests tell a sync byte from data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace mkdisc {

inline constexpr uint8_t kSyncByte = 0x47;

bool hasSyncByte(const uint8_t *bytes, unsigned count);

// The 5 bytes of a PTS field ('0010' prefix, marker bits set).
std::array<uint8_t, 5> encodePts(uint64_t pts);
// The smallest PTS at or after `pts`, at most 255 ticks later, whose field is
// free of 0x47; none when the window that makes byte 2 read 0x47 (32768 ticks
// every 2^22) or byte 1 (2^22 ticks every 2^30) holds it.
std::optional<uint64_t> nearSyncFreePts(uint64_t pts);
// The first sync-free PTS at or after `pts`, skipping such windows.
uint64_t nextSyncFreePts(uint64_t pts);
bool ptsWindowHolds(uint64_t pts); // pts lies in a byte-2 or byte-1 window

// The 6 bytes of a PCR field for a 27 MHz clock value.
std::array<uint8_t, 6> encodePcr(uint64_t clock27);
// The first 27 MHz value at or after `clock27` whose PCR field is sync-free.
uint64_t nextSyncFreePcr(uint64_t clock27);
// The PCR window that makes byte 1 read 0x47: 2^17 ticks every 2^25.
bool pcrWindowHolds(uint64_t ticks90);

// The 4-byte source packet header (copy permission 0, 30-bit arrival time).
std::array<uint8_t, 4> encodeAts(uint64_t clock27);
uint64_t nextSyncFreeAts(uint64_t clock27);

} // namespace mkdisc
