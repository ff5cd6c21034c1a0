// SPDX-License-Identifier: LGPL-2.1-or-later
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clip_plan.h"
#include "sync_free.h"

namespace mkdisc {
namespace {

// Renders planned packets in order; keeps continuity counters and the
// arrival clock between calls.
class Renderer {
public:
    explicit Renderer(std::shared_ptr<const Plan> plan) : plan_(std::move(plan)), pmtCounters_(plan_->pmts.size())
    {
        streamCounters_.resize(plan_->streams.size());
    }

    void operator()(uint32_t index, uint8_t *out)
    {
        const PlannedPacket &p = plan_->packets.at(index);
        lastAts_ = nextSyncFreeAts(std::max(p.arrival, haveAts_ ? lastAts_ + 1 : 0));
        haveAts_ = true;
        const auto ats = encodeAts(lastAts_);
        std::memcpy(out, ats.data(), 4);
        TsPacket ts;
        switch (p.kind) {
        case PacketKind::pat:
            ts = plan_->pat[p.part];
            setContinuity(ts, patCounter_++);
            break;
        case PacketKind::pmt:
            ts = plan_->pmts[p.programme][p.part];
            setContinuity(ts, pmtCounters_[p.programme]++);
            break;
        case PacketKind::pcr:
            ts = pcrPacket(nextSyncFreePcr(p.arrival));
            break;
        case PacketKind::pes:
            ts = pesPacket(p, index);
            break;
        case PacketKind::null:
            ts = nullPacket(index);
            break;
        }
        std::memcpy(out + 4, ts.data(), kTsSize);
    }

private:
    // Self-describing payload: lower-case hex and plain words, so never 0x47.
    void fillTag(uint8_t *at, unsigned room, uint16_t pid, uint32_t pes, uint32_t part, uint32_t packet) const
    {
        char tag[96];
        const int n =
            std::snprintf(tag, sizeof tag, "clip=%05u pid=%04x pes=%08x part=%04x spn=%08x;",
                          static_cast<unsigned>(plan_->clip), static_cast<unsigned>(pid), static_cast<unsigned>(pes),
                          static_cast<unsigned>(part), static_cast<unsigned>(packet));
        std::memset(at, '.', room);
        std::memcpy(at, tag, std::min<unsigned>(room, static_cast<unsigned>(n)));
    }

    TsPacket nullPacket(uint32_t index) const
    {
        TsPacket ts;
        writeTsHeader(ts.data(), TsHeader{.pid = kNullPid});
        fillTag(ts.data() + 4, kPayloadSize, kNullPid, 0, 0, index);
        return ts;
    }

    TsPacket pesPacket(const PlannedPacket &p, uint32_t index)
    {
        const PesJob &job = plan_->jobs[p.job];
        const GenStream &s = plan_->streams[job.stream];
        const bool first = p.part == 0;
        const bool last = p.part + 1u == job.packets;
        unsigned af = (first && job.key) ? 2 : 0;
        if (last) {
            af += job.stuffing;
        }

        TsPacket ts;
        ts.fill(0xFF);
        writeTsHeader(ts.data(), TsHeader{.pid = s.desc.pid,
                                          .payloadStart = first && job.mark == StartMark::start,
                                          .priority = first && job.mark == StartMark::priority,
                                          .error = first && job.mark == StartMark::error,
                                          .adaptation = af > 0,
                                          .continuity = streamCounters_[job.stream]++});
        unsigned at = 4;
        if (af > 0) {
            ts[at] = static_cast<uint8_t>(af - 1);
            if (af > 1) {
                ts[at + 1] = (first && job.key) ? 0x40 : 0x00; // random access indicator
            }
            at += af;
        }
        if (first) {
            const auto pts = encodePts(job.pts);
            const uint8_t header[9] = {0x00,
                                       0x00,
                                       0x01,
                                       pesStreamId(s.desc.codingType),
                                       static_cast<uint8_t>(job.pesLength >> 8),
                                       static_cast<uint8_t>(job.pesLength),
                                       0x81,
                                       0x80,
                                       0x05};
            std::memcpy(ts.data() + at, header, 9);
            std::memcpy(ts.data() + at + 9, pts.data(), 5);
            at += kPesHeaderSize;
        }
        fillTag(ts.data() + at, kTsSize - at, s.desc.pid, job.number, p.part, index);
        return ts;
    }

    std::shared_ptr<const Plan> plan_;
    uint8_t patCounter_ = 0;
    std::vector<uint8_t> pmtCounters_;
    std::vector<uint8_t> streamCounters_;
    uint64_t lastAts_ = 0;
    bool haveAts_ = false;
};

} // namespace

std::function<void(uint32_t, uint8_t *)> packetRenderer(std::shared_ptr<const Plan> plan)
{
    return Renderer(std::move(plan));
}

} // namespace mkdisc
