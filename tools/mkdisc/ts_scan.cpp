// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ts_scan.h"

#include <algorithm>

#include "ts_packet.h"

namespace mkdisc {

// Takes PTS and key pictures from single packets and sums them up per stream. StreamScanner::see
// finds a packet's stream by PID, reads its PTS through pesHead and updates that stream's range
// and steps; for the video it also records entry points. firstPts and endPts cover the packets
// seen so far, so they hold for the clip once the last one is in.
std::optional<PesHead> pesHead(const TsView &p)
{
    if (!p.payloadStart() || !p.hasPayload()) {
        return std::nullopt;
    }
    const unsigned at = p.payloadOffset();
    if (at + 9 > kTsSize) {
        return std::nullopt;
    }
    const uint8_t *h = p.ts + at;
    if (h[0] != 0 || h[1] != 0 || h[2] != 1) {
        return std::nullopt;
    }
    PesHead head;
    // The PTS takes bytes 9 to 13 of the header; if they run past the packet, the head is returned
    // without one.
    if ((h[7] & 0x80) && at + 14 <= kTsSize) {
        const uint8_t *t = h + 9;
        // Joins 3 + 15 + 15 bits and drops the marker bits: 21 00 05 BF 21 gives 65536 + 24448 +
        // 16 = 90000.
        head.pts = (uint64_t(t[0] & 0x0E) << 29) | (uint64_t(t[1]) << 22) | (uint64_t(t[2] & 0xFE) << 14) |
                   (uint64_t(t[3]) << 7) | (uint64_t(t[4]) >> 1);
    }
    const unsigned es = at + 9 + h[8];
    if (es < kTsSize) {
        head.es = p.ts + es;
        head.esSize = kTsSize - es;
    }
    return head;
}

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

void PtsSteps::add(uint64_t pts)
{
    // Limits the comparison to slots already filled, so the initial zeros do not count as PTS.
    const unsigned kept = std::min<unsigned>(count_, unsigned(recent_.size()));
    for (unsigned i = 0; i < kept; ++i) {
        // PTS come in decoding order, so gaps go both ways: 0, 10800, 3600 gives 10800, then 3600.
        // Repeats give 0 and are ignored.
        const uint64_t gap = pts > recent_[i] ? pts - recent_[i] : recent_[i] - pts;
        if (gap > 0 && (smallest_ == 0 || gap < smallest_)) {
            smallest_ = gap;
        }
    }
    recent_[count_ % recent_.size()] = pts;
    ++count_;
}

StreamScanner::StreamScanner(const std::map<uint16_t, uint8_t> &codingByPid, uint16_t videoPid) : videoPid_(videoPid)
{
    slotByPid_.fill(-1);
    for (const auto &[pid, coding] : codingByPid) {
        slotByPid_[pid & 0x1FFF] = static_cast<int16_t>(timings_.size());
        // UINT64_MAX marks a stream without a PTS so far; endPts skips it.
        timings_.push_back({coding, UINT64_MAX, 0, {}});
    }
}

void StreamScanner::see(uint32_t index, const uint8_t *ts)
{
    const TsView p{ts};
    const int16_t slot = slotByPid_[p.pid()];
    if (slot < 0 || !p.payloadStart()) {
        return;
    }
    const auto head = pesHead(p);
    if (!head || !head->pts) {
        return;
    }
    Timing &t = timings_[size_t(slot)];
    const uint64_t pts = *head->pts;
    t.first = std::min(t.first, pts);
    t.last = std::max(t.last, pts);
    t.steps.add(pts);
    sawPts_ = true;
    if (p.pid() != videoPid_) {
        return;
    }
    if (p.randomAccess() || startsKeyPicture(p, t.codingType)) {
        entryPoints_.push_back({index, pts});
    } else if (entryPoints_.empty()) {
        videoBeforeFirstKey_ = true;
    }
}

// UINT64_MAX when no stream had a PTS.
uint64_t StreamScanner::firstPts() const
{
    uint64_t first = UINT64_MAX;
    for (const Timing &t : timings_) {
        first = std::min(first, t.first);
    }
    return first;
}

uint64_t StreamScanner::endPts() const
{
    uint64_t end = 0;
    for (const Timing &t : timings_) {
        if (t.first != UINT64_MAX) {
            // A stream with a single PTS has step 0; the minimum of 2 still puts the end past it.
            end = std::max(end, t.last + std::max<uint64_t>(t.steps.smallest(), 2));
        }
    }
    return end;
}

} // namespace mkdisc
