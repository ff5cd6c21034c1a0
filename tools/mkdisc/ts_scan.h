// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading transport packets one at a time: their headers, the PES header of
// a packet that starts a PES, and what a wrapped clip's facts need from every
// packet of the stream (PTS ranges and key frames), kept in a size that does
// not grow with the stream but for one entry per key frame.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "clip_content.h"

namespace mkdisc {

struct TsView {
    const uint8_t *ts; // the 188-byte transport packet
    uint16_t pid() const { return static_cast<uint16_t>(((ts[1] & 0x1F) << 8) | ts[2]); }
    bool payloadStart() const { return ts[1] & 0x40; }
    bool randomAccess() const { return (ts[3] & 0x20) && ts[4] > 0 && (ts[5] & 0x40); }
    unsigned payloadOffset() const { return (ts[3] & 0x20) ? 5u + ts[4] : 4u; }
    bool hasPayload() const { return (ts[3] & 0x10) && payloadOffset() < bdmv::kTransportPacketSize; }
};

// The PES header in a packet that starts a PES: its PTS, if it has one, and
// the elementary-stream bytes behind it in this packet.
struct PesHead {
    std::optional<uint64_t> pts;
    const uint8_t *es = nullptr;
    unsigned esSize = 0;
};
std::optional<PesHead> pesHead(const TsView &p);

// The picture in the first packet of a PES that can be decoded on its own:
// an H.264 IDR or SPS, an MPEG video sequence header, a VC-1 sequence header.
bool startsKeyPicture(const TsView &p, uint8_t codingType);

// The smallest step between the PTS of one stream, as the smallest gap
// between a PTS and the 63 before it: frames reordered for decoding stay
// within that distance of their neighbours.
class PtsSteps {
public:
    void add(uint64_t pts);
    uint64_t smallest() const { return smallest_; } // 0 before two distinct PTS
    unsigned count() const { return count_; }

private:
    std::array<uint64_t, 63> recent_{};
    unsigned count_ = 0;
    uint64_t smallest_ = 0;
};

// Every packet of a wrapped clip goes through see(), in order.
class StreamScanner {
public:
    // The streams to time, by PID and Blu-ray coding type; videoPid's key
    // frames become the entry points.
    StreamScanner(const std::map<uint16_t, uint8_t> &codingByPid, uint16_t videoPid);
    void see(uint32_t index, const uint8_t *ts);

    const std::vector<EntryPoint> &entryPoints() const { return entryPoints_; }
    // A PES of the video stands before its first key frame.
    bool videoBeforeFirstKey() const { return videoBeforeFirstKey_; }
    bool sawPts() const { return sawPts_; }
    uint64_t firstPts() const;
    // One frame past the last presentation: the last PTS of each stream plus its step.
    uint64_t endPts() const;

private:
    struct Timing {
        uint8_t codingType = 0;
        uint64_t first = UINT64_MAX, last = 0;
        PtsSteps steps;
    };
    std::array<int16_t, 8192> slotByPid_;
    std::vector<Timing> timings_;
    uint16_t videoPid_;
    std::vector<EntryPoint> entryPoints_;
    bool videoBeforeFirstKey_ = false, sawPts_ = false;
};

} // namespace mkdisc
