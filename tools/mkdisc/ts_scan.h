// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading a transport stream of 192-byte source packets (or 188-byte
// packets, given arrival times): its programmes and the PES starts of its
// streams.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clip_content.h"

namespace mkdisc {

// The whole file as source packets; throws unless it is whole packets with
// a sync byte each.
std::vector<uint8_t> readSourcePackets(const std::string &path);

struct TsView {
    const uint8_t *ts; // the 188-byte transport packet
    uint16_t pid() const { return static_cast<uint16_t>(((ts[1] & 0x1F) << 8) | ts[2]); }
    bool payloadStart() const { return ts[1] & 0x40; }
    bool randomAccess() const { return (ts[3] & 0x20) && ts[4] > 0 && (ts[5] & 0x40); }
    unsigned payloadOffset() const { return (ts[3] & 0x20) ? 5u + ts[4] : 4u; }
    bool hasPayload() const { return (ts[3] & 0x10) && payloadOffset() < bdmv::kTransportPacketSize; }
};
TsView packetAt(const std::vector<uint8_t> &bytes, size_t index);

struct ScannedProgramme {
    uint16_t pmtPid;
    std::vector<std::pair<uint16_t, uint8_t>> streams; // PID, stream type
};
std::vector<ScannedProgramme> scanProgrammes(const std::vector<uint8_t> &bytes);

struct Scan {
    std::vector<PesStart> starts;
    std::vector<EntryPoint> entryPoints;
    std::map<uint16_t, std::vector<uint64_t>> ptsByPid;
};
// PES starts with a PTS of the listed PIDs; key frames of videoPid.
Scan scanPes(const std::vector<uint8_t> &bytes, const std::map<uint16_t, uint8_t> &codingByPid, uint16_t videoPid);

} // namespace mkdisc
