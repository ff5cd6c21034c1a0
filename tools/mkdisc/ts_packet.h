// SPDX-License-Identifier: LGPL-2.1-or-later
// Transport packets and PSI sections (ISO/IEC 13818-1) as a Blu-ray clip
// carries them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mkdisc.h"

namespace mkdisc {

inline constexpr unsigned kTsSize = bdmv::kTransportPacketSize;
using TsPacket = std::array<uint8_t, kTsSize>;

enum class StartMark : uint8_t { start, priority, error };

struct TsHeader {
    uint16_t pid = 0;
    bool payloadStart = false;
    bool priority = false;
    bool error = false;
    bool adaptation = false;
    bool payload = true;
    uint8_t continuity = 0;
};
void writeTsHeader(uint8_t *ts, const TsHeader &header);

uint32_t crc32Mpeg(const uint8_t *data, size_t size);

struct PatEntry {
    uint16_t programNumber;
    uint16_t pmtPid;
};
std::vector<uint8_t> patSection(const std::vector<PatEntry> &programmes, uint8_t version);
std::vector<uint8_t> pmtSection(uint16_t programNumber, const std::vector<StreamAttributes> &streams, uint8_t version,
                                unsigned paddingBytes);

// A section split over packets of `pid`; continuity counters start at 0 and
// are set when the packets are sent.
std::vector<TsPacket> sectionPackets(uint16_t pid, const std::vector<uint8_t> &section);
void setContinuity(TsPacket &packet, uint8_t counter);

// The PAT, or the PMT of one programme, as packets free of stray 0x47 bytes.
std::vector<TsPacket> syncFreePat(const std::vector<PatEntry> &programmes);
std::vector<TsPacket> syncFreePmt(uint16_t pmtPid, uint16_t programNumber,
                                  const std::vector<StreamAttributes> &streams);

TsPacket pcrPacket(uint64_t clock27); // adaptation field only, PID 0x1001

uint8_t pesStreamId(uint8_t codingType);

} // namespace mkdisc
