/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The units a Blu-ray title is measured in, written once: its clock, its
 * packets and the unit libbluray reads it in. */
#ifndef BDMV_UNITS_H
#define BDMV_UNITS_H

#include <stdint.h>

namespace bdmv {

/* Times, durations and stamps run on the 90 kHz clock. */
inline constexpr uint32_t kClockHz = 90000;
inline constexpr uint32_t kTicksPerMs = kClockHz / 1000;
/* Clip information keeps its times on half that clock. */
inline constexpr uint32_t kClipClockHz = kClockHz / 2;

/* A source packet: a 4-byte arrival-time header and a transport packet,
 * which starts with the sync byte. */
inline constexpr uint32_t kTransportPacketSize = 188;
inline constexpr uint32_t kSourcePacketHeaderSize = 4;
inline constexpr uint32_t kSourcePacketSize = kSourcePacketHeaderSize + kTransportPacketSize;
inline constexpr uint8_t kSyncByte = 0x47;

/* The aligned unit: 32 source packets, the unit clips are encrypted in and
 * libbluray reads (and drops, when broken). */
inline constexpr uint32_t kAlignedUnitPackets = 32;
inline constexpr uint32_t kAlignedUnitSize = kAlignedUnitPackets * kSourcePacketSize;

static_assert(kSourcePacketSize == 192 && kAlignedUnitSize == 6144);

} // namespace bdmv

#endif /* BDMV_UNITS_H */
