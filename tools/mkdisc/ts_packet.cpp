// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ts_packet.h"

#include <stdexcept>

#include "stream_kind.h"
#include "sync_free.h"

namespace mkdisc {

// Builds the transport packets a clip needs beside its streams: headers, PAT and PMT sections with
// their CRC, and PCR packets. A section is assembled, given its length, then its CRC, and cut into
// packets. The sync-free variants repeat that with other version numbers, and for the PMT other
// padding, until 0x47 appears nowhere but in the sync bytes. Continuity counters are patched in
// afterwards with setContinuity.
void writeTsHeader(uint8_t *ts, const TsHeader &h)
{
    ts[0] = kSyncByte;
    ts[1] = static_cast<uint8_t>((h.error ? 0x80 : 0) | (h.payloadStart ? 0x40 : 0) | (h.priority ? 0x20 : 0) |
                                 ((h.pid >> 8) & 0x1F));
    ts[2] = static_cast<uint8_t>(h.pid);
    ts[3] = static_cast<uint8_t>((h.adaptation ? 0x20 : 0) | (h.payload ? 0x10 : 0) | (h.continuity & 0x0F));
}

// The MPEG-2 section CRC: highest bit first, starting from all ones, with no final inversion.
// Running it over a section together with its stored CRC gives 0.
uint32_t crc32Mpeg(const uint8_t *data, size_t size)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
        }
    }
    return crc;
}

namespace {

// Appends the CRC highest byte first. It covers the length bytes, so setSectionLength has to run
// before it.
void appendCrc(std::vector<uint8_t> &section)
{
    const uint32_t crc = crc32Mpeg(section.data(), section.size());
    for (int i = 0; i < 4; ++i) {
        section.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
    }
}

// Section length counts from behind the length field, CRC included.
void setSectionLength(std::vector<uint8_t> &section)
{
    // Drops the 3 bytes up to the length field and adds the 4 CRC bytes still to come. A PAT with
    // one programme has 12 bytes here, so the length is 13 and the finished section 16 bytes.
    const size_t length = section.size() - 3 + 4;
    section[1] = static_cast<uint8_t>(0xB0 | ((length >> 8) & 0x0F));
    section[2] = static_cast<uint8_t>(length);
}

// Byte 0 is skipped in each packet, since there 0x47 is the real sync byte.
bool packetsSyncFree(const std::vector<TsPacket> &packets)
{
    for (const auto &p : packets) {
        if (hasSyncByte(p.data() + 1, kTsSize - 1)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<uint8_t> patSection(const std::vector<PatEntry> &programmes, uint8_t version)
{
    // The version sits one bit up, above the current flag: version 3 gives 0xC7. The closing zeros
    // say section 0 of 0, so all programmes go in one section.
    std::vector<uint8_t> s = {0x00, 0, 0, 0x00, 0x01, static_cast<uint8_t>(0xC1 | ((version & 0x1F) << 1)), 0, 0};
    for (const auto &p : programmes) {
        s.push_back(static_cast<uint8_t>(p.programNumber >> 8));
        s.push_back(static_cast<uint8_t>(p.programNumber));
        s.push_back(static_cast<uint8_t>(0xE0 | (p.pmtPid >> 8)));
        s.push_back(static_cast<uint8_t>(p.pmtPid));
    }
    setSectionLength(s);
    appendCrc(s);
    return s;
}

std::vector<uint8_t> pmtSection(uint16_t programNumber, const std::vector<StreamAttributes> &streams, uint8_t version,
                                unsigned paddingBytes)
{
    std::vector<uint8_t> s = {0x02,
                              0,
                              0,
                              static_cast<uint8_t>(programNumber >> 8),
                              static_cast<uint8_t>(programNumber),
                              static_cast<uint8_t>(0xC1 | ((version & 0x1F) << 1)),
                              0,
                              0,
                              static_cast<uint8_t>(0xE0 | (kPcrPid >> 8)),
                              static_cast<uint8_t>(kPcrPid)};
    // Registration "HDMV" tells demuxers to read the stream types as Blu-ray's.
    std::vector<uint8_t> info = {0x05, 0x04, 'H', 'D', 'M', 'V'};
    // Padding of n adds n + 2 bytes, counting the descriptor's tag and length; 0 leaves the
    // descriptor out.
    if (paddingBytes > 0) {
        info.push_back(0xF0); // user-private descriptor, only there to shift lengths and CRC
        info.push_back(static_cast<uint8_t>(paddingBytes));
        info.insert(info.end(), paddingBytes, 0xFF);
    }
    s.push_back(static_cast<uint8_t>(0xF0 | (info.size() >> 8)));
    s.push_back(static_cast<uint8_t>(info.size()));
    s.insert(s.end(), info.begin(), info.end());
    for (const auto &st : streams) {
        // Five bytes a stream, the last two an empty descriptor list, so format, rate and language
        // do not reach the PMT.
        s.push_back(st.codingType);
        s.push_back(static_cast<uint8_t>(0xE0 | (st.pid >> 8)));
        s.push_back(static_cast<uint8_t>(st.pid));
        s.push_back(0xF0);
        s.push_back(0x00);
    }
    setSectionLength(s);
    appendCrc(s);
    // The limit includes header and CRC. Without padding a section is 22 bytes plus 5 a stream:
    // 200 streams make 1022 and fit, 201 make 1027 and throw.
    if (s.size() > 1024) {
        throw std::runtime_error("PMT section too long: too many streams in one programme");
    }
    return s;
}

// The pointer field leaves 183 section bytes in the first packet and 184 in each later one, so a
// 184-byte section takes two. Unused space stays 0xFF, and an empty section still yields one
// packet.
std::vector<TsPacket> sectionPackets(uint16_t pid, const std::vector<uint8_t> &section)
{
    std::vector<TsPacket> packets;
    size_t used = 0;
    while (used < section.size() || packets.empty()) {
        TsPacket p;
        p.fill(0xFF);
        const bool first = packets.empty();
        writeTsHeader(p.data(), TsHeader{.pid = pid, .payloadStart = first});
        size_t at = 4;
        if (first) {
            p[at++] = 0x00; // pointer field
        }
        while (at < kTsSize && used < section.size()) {
            p[at++] = section[used++];
        }
        packets.push_back(p);
    }
    return packets;
}

// Cannot bring back a 0x47 after the sync-free search: writeTsHeader never sets bit 0x40 in this
// byte. The counter wraps at 16.
void setContinuity(TsPacket &packet, uint8_t counter)
{
    packet[3] = static_cast<uint8_t>((packet[3] & 0xF0) | (counter & 0x0F));
}

// A new version changes its own byte and the CRC, nothing else. A programme number or PID that
// itself contains 0x47 therefore fails all 32 tries and throws.
std::vector<TsPacket> syncFreePat(const std::vector<PatEntry> &programmes)
{
    for (uint8_t version = 0; version < 32; ++version) {
        auto packets = sectionPackets(0, patSection(programmes, version));
        if (packetsSyncFree(packets)) {
            return packets;
        }
    }
    throw std::runtime_error("no PAT version avoids 0x47");
}

std::vector<TsPacket> syncFreePmt(uint16_t pmtPid, uint16_t programNumber, const std::vector<StreamAttributes> &streams)
{
    // Versions are tried first, so the padding grows only when all 32 fail; 256 variants in all.
    for (unsigned padding = 0; padding < 8; ++padding) {
        for (uint8_t version = 0; version < 32; ++version) {
            auto packets = sectionPackets(pmtPid, pmtSection(programNumber, streams, version, padding));
            if (packetsSyncFree(packets)) {
                return packets;
            }
        }
    }
    throw std::runtime_error("no PMT variant avoids 0x47");
}

TsPacket pcrPacket(uint64_t clock27)
{
    TsPacket p;
    p.fill(0xFF);
    writeTsHeader(p.data(), TsHeader{.pid = kPcrPid, .adaptation = true, .payload = false});
    // 188 bytes less the 4-byte header and this length byte. What follows the flags and the 6 PCR
    // bytes is 0xFF stuffing.
    p[4] = 183;  // adaptation field length: the whole packet
    p[5] = 0x10; // PCR flag
    const auto pcr = encodePcr(clock27);
    for (int i = 0; i < 6; ++i) {
        p[6 + i] = pcr[i];
    }
    return p;
}

uint8_t pesStreamId(uint8_t codingType)
{
    if (isVideo(codingType)) {
        return 0xE0;
    }
    switch (codingType) {
    case 0x03:
    case 0x04:
        return 0xC0; // MPEG-1/2 audio
    default:
        return 0xBD; // private stream 1: Blu-ray audio and graphics
    }
}

} // namespace mkdisc
