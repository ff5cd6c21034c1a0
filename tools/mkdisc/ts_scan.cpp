// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ts_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "arrival_times.h"
#include "sync_free.h"
#include "ts_packet.h"

namespace mkdisc {
namespace {

// The first complete section on `pid`.
std::vector<uint8_t> firstSection(const std::vector<uint8_t> &bytes, uint16_t pid)
{
    std::vector<uint8_t> section;
    bool collecting = false;
    for (size_t i = 0; i < bytes.size() / kPacketSize; ++i) {
        const TsView p = packetAt(bytes, i);
        if (p.pid() != pid || !p.hasPayload()) {
            continue;
        }
        unsigned at = p.payloadOffset();
        if (p.payloadStart()) {
            at += 1 + p.ts[at]; // pointer field
            section.clear();
            collecting = true;
        }
        if (!collecting) {
            continue;
        }
        section.insert(section.end(), p.ts + std::min<unsigned>(at, kTsSize), p.ts + kTsSize);
        if (section.size() >= 3) {
            const size_t length = 3 + (((section[1] & 0x0F) << 8) | section[2]);
            if (section.size() >= length) {
                section.resize(length);
                return section;
            }
        }
    }
    throw std::runtime_error("no complete section on PID " + std::to_string(pid));
}

std::optional<uint64_t> pesPts(const TsView &p)
{
    const unsigned at = p.payloadOffset();
    if (at + 14 > kTsSize) {
        return std::nullopt;
    }
    const uint8_t *h = p.ts + at;
    if (h[0] != 0 || h[1] != 0 || h[2] != 1 || !(h[7] & 0x80)) {
        return std::nullopt;
    }
    const uint8_t *t = h + 9;
    return (uint64_t(t[0] & 0x0E) << 29) | (uint64_t(t[1]) << 22) | (uint64_t(t[2] & 0xFE) << 14) |
           (uint64_t(t[3]) << 7) | (uint64_t(t[4]) >> 1);
}

// Start codes of a picture that can be decoded on its own, looked for in
// the first packet of a PES.
bool startsKeyPicture(const TsView &p, uint8_t codingType)
{
    const unsigned at = p.payloadOffset();
    for (unsigned i = at; i + 3 < kTsSize; ++i) {
        if (p.ts[i] != 0 || p.ts[i + 1] != 0 || p.ts[i + 2] != 1) {
            continue;
        }
        const uint8_t code = p.ts[i + 3];
        if (codingType == 0x1B && ((code & 0x1F) == 5 || (code & 0x1F) == 7)) {
            return true;
        }
        if ((codingType == 0x02 || codingType == 0x01) && code == 0xB3) {
            return true;
        }
        if (codingType == 0xEA && code == 0x0F) {
            return true;
        }
    }
    return false;
}

// Whole packets of `size` bytes, each with its sync byte at `offset`.
bool syncedEvery(const std::vector<uint8_t> &bytes, size_t size, size_t offset)
{
    if (bytes.empty() || bytes.size() % size != 0) {
        return false;
    }
    for (size_t at = offset; at < bytes.size(); at += size) {
        if (bytes[at] != kSyncByte) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<uint8_t> readSourcePackets(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    }
    if (syncedEvery(bytes, kTsSize, 0)) {
        return withArrivalTimes(bytes);
    }
    if (bytes.empty() || bytes.size() % kPacketSize != 0) {
        throw std::runtime_error(path + ": not a transport stream of 188-byte packets or 192-byte source packets");
    }
    for (size_t at = 0; at < bytes.size(); at += kPacketSize) {
        if (bytes[at + 4] != kSyncByte) {
            throw std::runtime_error(path + ": lost sync at byte " + std::to_string(at + 4));
        }
    }
    return bytes;
}

TsView packetAt(const std::vector<uint8_t> &bytes, size_t index)
{
    return {bytes.data() + index * kPacketSize + 4};
}

std::vector<ScannedProgramme> scanProgrammes(const std::vector<uint8_t> &bytes)
{
    const auto pat = firstSection(bytes, 0);
    std::vector<ScannedProgramme> programmes;
    for (size_t at = 8; at + 4 + 4 <= pat.size(); at += 4) {
        const uint16_t number = static_cast<uint16_t>((pat[at] << 8) | pat[at + 1]);
        const uint16_t pid = static_cast<uint16_t>(((pat[at + 2] & 0x1F) << 8) | pat[at + 3]);
        if (number != 0) {
            programmes.push_back({pid, {}});
        }
    }
    for (auto &prog : programmes) {
        const auto pmt = firstSection(bytes, prog.pmtPid);
        size_t at = 12 + (((pmt[10] & 0x0F) << 8) | pmt[11]);
        while (at + 5 + 4 <= pmt.size()) {
            const uint16_t pid = static_cast<uint16_t>(((pmt[at + 1] & 0x1F) << 8) | pmt[at + 2]);
            prog.streams.emplace_back(pid, pmt[at]);
            at += 5 + (((pmt[at + 3] & 0x0F) << 8) | pmt[at + 4]);
        }
    }
    if (programmes.empty()) {
        throw std::runtime_error("the stream's PAT lists no programme");
    }
    return programmes;
}

Scan scanPes(const std::vector<uint8_t> &bytes, const std::map<uint16_t, uint8_t> &codingByPid, uint16_t videoPid)
{
    Scan scan;
    std::map<uint16_t, uint32_t> numbers;
    for (size_t i = 0; i < bytes.size() / kPacketSize; ++i) {
        const TsView p = packetAt(bytes, i);
        auto coding = codingByPid.find(p.pid());
        if (coding == codingByPid.end() || !p.payloadStart() || !p.hasPayload()) {
            continue;
        }
        const auto pts = pesPts(p);
        if (!pts) {
            continue;
        }
        scan.starts.push_back({p.pid(), numbers[p.pid()]++, static_cast<uint32_t>(i), *pts, StartMark::start});
        scan.ptsByPid[p.pid()].push_back(*pts);
        if (p.pid() == videoPid && (p.randomAccess() || startsKeyPicture(p, coding->second))) {
            scan.entryPoints.push_back({static_cast<uint32_t>(i), *pts});
        }
    }
    return scan;
}

} // namespace mkdisc
