// SPDX-License-Identifier: LGPL-2.1-or-later
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "clip_plan.h"

namespace mkdisc {
namespace {

// The multiplexer: always the stream whose next packet has the earliest
// deadline; a key frame of the primary video first gets PAT, PMT and PCR,
// all in the key frame's unit, pulling other packets forward (or null
// packets) when the unit has no room left.
class Multiplexer {
public:
    // psiPackets has to match the number of packets emitPsi pushes, because the room check and the
    // early start both rely on it; it must also be below kUnitPackets, or a key frame never finds
    // room. gap_ is the 27 MHz time between packets: 100000 packets a second give 270. The rate
    // must not be zero.
    Multiplexer(Plan &plan, unsigned psiPackets)
        : plan_(plan), psi_(psiPackets), gap_(std::max<uint64_t>(1, 27000000ull / plan.packetsPerSecond))
    {
    }

    // Each pass sends at most one PES packet and then chooses again, so streams interleave packet
    // by packet.
    void run()
    {
        while (auto next = earliest(false)) {
            GenStream &s = plan_.streams[*next];
            const PesJob &job = plan_.jobs[s.jobs[s.nextJob]];
            if (*next == plan_.primary && job.key && s.nextPart == 0) {
                // The tables and the key frame's first packet must fit together. In a unit of 32
                // with psi_ 3, position 28 passes (31 < 32) and the key frame takes the last slot;
                // position 29 is filled up first.
                if (plan_.packets.size() % kUnitPackets + psi_ >= kUnitPackets) {
                    fillOne();
                    continue;
                }
                emitPsi(deadline(job));
            }
            emitPes(*next, deadline(job));
        }
        // The plan ends on a whole unit.
        while (plan_.packets.size() % kUnitPackets != 0) {
            push(PlannedPacket{.kind = PacketKind::null}, 0);
        }
    }

private:
    // 90 kHz to 27 MHz. A PTS smaller than kLead gives 0 instead of wrapping round.
    uint64_t deadline(const PesJob &job) const { return (job.pts - std::min(job.pts, kLead)) * 300; }

    std::optional<uint32_t> earliest(bool skipPrimary) const
    {
        std::optional<uint32_t> best;
        uint64_t bestDeadline = 0;
        for (uint32_t i = 0; i < plan_.streams.size(); ++i) {
            const GenStream &s = plan_.streams[i];
            if (s.nextJob >= s.jobs.size() || (skipPrimary && i == plan_.primary)) {
                continue;
            }
            const uint64_t d = deadline(plan_.jobs[s.jobs[s.nextJob]]);
            // Ties: the primary video first, then the stream listed first.
            if (!best || d < bestDeadline || (d == bestDeadline && i == plan_.primary)) {
                best = i;
                bestDeadline = d;
            }
        }
        return best;
    }

    // Keeps arrivals at least gap_ apart. With a gap of 270 and the last packet at 1000, a
    // notBefore of 0 gives 1270 and one of 5000 gives 5000.
    void push(PlannedPacket p, uint64_t notBefore)
    {
        const uint64_t earliestArrival = plan_.packets.empty() ? notBefore : plan_.packets.back().arrival + gap_;
        p.arrival = std::max(earliestArrival, notBefore);
        plan_.packets.push_back(p);
    }

    void fillOne()
    {
        // The primary video is skipped, as its key frame must not go out ahead of its tables. A
        // notBefore of 0 lets the packet follow at once.
        if (auto other = earliest(true)) {
            emitPes(*other, 0);
        } else {
            push(PlannedPacket{.kind = PacketKind::null}, 0);
        }
    }

    void emitPsi(uint64_t keyDeadline)
    {
        // Starts psi_ gaps early, so that on an idle line the last of these packets arrives one
        // gap before the key frame's deadline.
        const uint64_t from = keyDeadline - std::min<uint64_t>(keyDeadline, psi_ * gap_);
        for (uint16_t k = 0; k < plan_.pat.size(); ++k) {
            push(PlannedPacket{.kind = PacketKind::pat, .part = k}, from);
        }
        for (uint8_t p = 0; p < plan_.pmts.size(); ++p) {
            for (uint16_t k = 0; k < plan_.pmts[p].size(); ++k) {
                push(PlannedPacket{.kind = PacketKind::pmt, .programme = p, .part = k}, from);
            }
        }
        push(PlannedPacket{.kind = PacketKind::pcr}, from);
    }

    void emitPes(uint32_t streamIndex, uint64_t notBefore)
    {
        GenStream &s = plan_.streams[streamIndex];
        const uint32_t jobIndex = s.jobs[s.nextJob];
        PesJob &job = plan_.jobs[jobIndex];
        // Must be read before the push, while the size is still the index of the coming packet.
        if (s.nextPart == 0) {
            job.firstPacket = static_cast<uint32_t>(plan_.packets.size());
        }
        push(PlannedPacket{.kind = PacketKind::pes, .part = static_cast<uint16_t>(s.nextPart), .job = jobIndex},
             notBefore);
        if (s.nextPart == 0 && plan_.packets.back().arrival > job.pts * 300) {
            throw std::runtime_error("clip " + std::to_string(plan_.clip) +
                                     ": multiplex rate too low, PES arrives after its PTS");
        }
        // A job needs at least one packet, or this count never meets its end.
        if (++s.nextPart == job.packets) {
            s.nextPart = 0;
            ++s.nextJob;
        }
    }

    Plan &plan_;
    unsigned psi_;
    uint64_t gap_;
};

} // namespace

// Works in place and uses up the stream cursors, so a plan can be multiplexed once.
void multiplex(Plan &plan, unsigned psiPackets)
{
    Multiplexer(plan, psiPackets).run();
}

} // namespace mkdisc
