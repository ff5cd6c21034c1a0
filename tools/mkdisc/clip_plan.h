// SPDX-License-Identifier: LGPL-2.1-or-later
// The packet plan of a generated clip: its PES packets and, packet by
// packet, what the multiplexer put where. Shared by the steps of generateClip.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "clip_content.h"
#include "mkdisc.h"
#include "stream_kind.h"
#include "ts_packet.h"

namespace mkdisc {

inline constexpr uint64_t kLead = kTicksPerSecond / 2; // a PES arrives this long before its PTS
inline constexpr unsigned kPesHeaderSize = 14;         // start code .. PTS
inline constexpr unsigned kPayloadSize = 184;

struct PesJob {
    uint32_t stream = 0;
    uint32_t number = 0;
    uint64_t pts = 0;
    uint32_t packets = 1;
    bool key = false;
    StartMark mark = StartMark::start;
    uint8_t stuffing = 0;   // adaptation-field bytes added to the last packet
    uint16_t pesLength = 0; // PES_packet_length
    uint32_t firstPacket = 0;
};

enum class PacketKind : uint8_t { pat, pmt, pcr, pes, null };

struct PlannedPacket {
    PacketKind kind = PacketKind::null;
    uint8_t programme = 0; // pmt: which programme
    uint16_t part = 0;     // packet within the PES or the section
    uint32_t job = 0;      // pes: index into jobs
    uint64_t arrival = 0;  // 27 MHz
};

struct GenStream {
    StreamDesc desc;
    StreamKind kind = StreamKind::other;
    std::vector<uint32_t> jobs; // indices into Plan::jobs, in PTS order
    size_t nextJob = 0;
    uint32_t nextPart = 0;
};

struct Plan {
    uint32_t clip = 0;
    uint64_t startPts = 0, endPts = 0;
    uint32_t packetsPerSecond = 0;
    uint32_t primary = 0; // stream of the entry-point map
    std::vector<GenStream> streams;
    std::vector<PesJob> jobs;
    std::vector<PlannedPacket> packets;
    std::vector<TsPacket> pat;
    std::vector<std::vector<TsPacket>> pmts;
};

// Streams, PES jobs and PSI of a clip, in that order; before multiplexing.
void planStreams(Plan &plan, const ClipDesc &desc);
unsigned psiPacketCount(const Plan &plan);
double packetsNeededPerSecond(const Plan &plan, const ClipDesc &desc, unsigned psiPackets);
uint64_t chooseStartPts(const ClipDesc &desc);

// Fills plan.packets.
void multiplex(Plan &plan, unsigned psiPackets);

// Writes the planned packets, one call per packet in order.
std::function<void(uint32_t, uint8_t *)> packetRenderer(std::shared_ptr<const Plan> plan);

} // namespace mkdisc
