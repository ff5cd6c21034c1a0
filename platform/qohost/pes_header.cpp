// SPDX-License-Identifier: LGPL-2.1-or-later
#include "pes_header.h"

#include "bdmv_units.h"

namespace qohost {

namespace {

// Takes the PES header and its payload out of the source packets of a seek frame. firstPesStart
// judges the first packet alone; firstPesPayload calls it first, relies on its bounds checks, and
// then collects the bytes of the same PID. Offsets count from the sync byte, which lies
// kPacketHeader bytes into each source packet.
constexpr size_t kSourcePacket = bdmv::kSourcePacketSize;
constexpr size_t kPacketHeader = bdmv::kSourcePacketHeaderSize; // arrival time stamp before the sync byte
constexpr size_t kTsPacket = bdmv::kTransportPacketSize;

// The 33-bit time stamp in the five bytes after a PTS/DTS marker.
uint64_t timeStamp(const uint8_t *p)
{
    // Marker bits between the pieces are shifted out. The bytes 21 00 05 BF 21 (hex) give 2 << 15
    // plus 191 << 7 plus 16 = 90000, one second at 90 kHz.
    return (uint64_t(p[0] >> 1) & 0x07) << 30 | uint64_t(p[1]) << 22 | uint64_t(p[2] >> 1) << 15 | uint64_t(p[3]) << 7 |
           uint64_t(p[4] >> 1);
}

// Stream ids whose PES packets have no optional header (ISO/IEC 13818-1 2.4.3.7).
bool hasOptionalHeader(uint8_t streamId)
{
    switch (streamId) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF:
        return false;
    default:
        return true;
    }
}

// Offset of the payload in a transport packet, or 0 when it carries none.
size_t payloadOffset(const uint8_t *ts)
{
    uint8_t adaptation = (ts[3] >> 4) & 0x03;
    if (adaptation == 0 || adaptation == 2) {
        return 0;
    }
    // The adaptation field is a length byte plus that many bytes: a length of 7 puts the payload
    // at 5 + 7 = 12.
    size_t payload = adaptation == 3 ? 5 + size_t(ts[4]) : 4;
    return payload < kTsPacket ? payload : 0;
}

} // namespace

std::vector<uint8_t> firstPesPayload(std::span<const uint8_t> sourcePackets)
{
    std::vector<uint8_t> payload;
    auto start = firstPesStart(sourcePackets);
    if (!start) {
        return payload;
    }
    for (size_t at = 0; at + kSourcePacket <= sourcePackets.size(); at += kSourcePacket) {
        const uint8_t *ts = sourcePackets.data() + at + kPacketHeader;
        uint16_t pid = uint16_t((ts[1] & 0x1F) << 8 | ts[2]);
        if (ts[0] != 0x47 || pid != start->pid) {
            continue;
        }
        size_t offset = payloadOffset(ts);
        if (offset == 0) {
            continue;
        }
        if ((ts[1] & 0x40) != 0) {
            if (at != 0) {
                break; // the next PES packet begins
            }
            const uint8_t *pes = ts + offset;
            // Nine fixed bytes, the last of which holds the length of the optional part, or just
            // the start code, stream id and packet length. firstPesStart has made sure that pes[8]
            // lies inside the packet.
            size_t headerLength = hasOptionalHeader(start->streamId) ? 9 + size_t(pes[8]) : 6;
            offset += headerLength;
            if (offset >= kTsPacket) {
                continue;
            }
        }
        payload.insert(payload.end(), ts + offset, ts + kTsPacket);
    }
    return payload;
}

std::optional<PesStart> firstPesStart(std::span<const uint8_t> sourcePackets)
{
    if (sourcePackets.size() < kSourcePacket) {
        return std::nullopt;
    }
    const uint8_t *ts = sourcePackets.data() + kPacketHeader;
    if (ts[0] != 0x47 || (ts[1] & 0x40) == 0) {
        return std::nullopt;
    }
    size_t payload = 4;
    uint8_t adaptation = (ts[3] >> 4) & 0x03;
    if (adaptation == 0 || adaptation == 2) {
        return std::nullopt; // no payload
    }
    if (adaptation == 3) {
        payload += 1 + size_t(ts[4]);
    }
    // Nine bytes must fit, because the code below and firstPesPayload read up to pes[8].
    if (payload + 9 > kTsPacket) {
        return std::nullopt;
    }
    const uint8_t *pes = ts + payload;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1) {
        return std::nullopt;
    }
    PesStart start;
    start.pid = uint16_t((ts[1] & 0x1F) << 8 | ts[2]);
    start.streamId = pes[3];
    if (!hasOptionalHeader(start.streamId) || (pes[6] & 0xC0) != 0x80) {
        return start;
    }
    uint8_t flags = pes[7] >> 6;
    // Bytes left after the fixed header: with the payload at 4 it is 188 - 4 - 9 = 175. PTS takes
    // five of them, DTS the next five.
    size_t available = kTsPacket - payload - 9;
    if ((flags & 0x2) != 0 && available >= 5) {
        start.pts = timeStamp(pes + 9);
    }
    if (flags == 0x3 && available >= 10) {
        start.dts = timeStamp(pes + 14);
    }
    return start;
}

} // namespace qohost
