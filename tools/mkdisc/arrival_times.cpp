// SPDX-License-Identifier: LGPL-2.1-or-later
#include "arrival_times.h"

#include <optional>
#include <stdexcept>

namespace mkdisc {
namespace {

std::optional<uint64_t> pcrOf(const uint8_t *ts)
{
    const bool adaptation = ts[3] & 0x20;
    // The adaptation field needs at least 7 bytes, one of flags and six of PCR, and the flag 0x10
    // saying that a PCR is there.
    if (!adaptation || ts[4] < 7 || !(ts[5] & 0x10)) {
        return std::nullopt;
    }
    const uint8_t *p = ts + 6;
    const uint64_t base =
        (uint64_t(p[0]) << 25) | (uint64_t(p[1]) << 17) | (uint64_t(p[2]) << 9) | (uint64_t(p[3]) << 1) | (p[4] >> 7);
    const uint64_t extension = (uint64_t(p[4] & 0x01) << 8) | p[5];
    // The base counts 90 kHz ticks and the extension the 27 MHz ticks between them: base 2,
    // extension 5 give 605.
    return base * 300 + extension;
}

uint16_t pidOf(const uint8_t *ts)
{
    return static_cast<uint16_t>(((ts[1] & 0x1F) << 8) | ts[2]);
}

} // namespace

ArrivalClock::ArrivalClock(Packets packets) : packets_(std::move(packets))
{
    if (!nextSample(a_) || !nextSample(b_)) {
        throw std::runtime_error("188-byte packets with fewer than two PCRs: no programme clock to time them by");
    }
}

bool ArrivalClock::nextSample(Sample &sample)
{
    while (!exhausted_) {
        const uint8_t *ts = packets_();
        if (ts == nullptr) {
            exhausted_ = true;
            break;
        }
        // Counts packets of every PID, so a sample's position is an index into the whole stream.
        const uint64_t packet = read_++;
        if (clockPidKnown_ && pidOf(ts) != clockPid_) {
            continue;
        }
        if (auto pcr = pcrOf(ts)) {
            clockPid_ = pidOf(ts);
            clockPidKnown_ = true;
            sample = {packet, *pcr};
            return true;
        }
    }
    return false;
}

uint64_t ArrivalClock::at(uint64_t index)
{
    Sample later;
    // Moves the pair on until b_ lies past index. At the stream's end the last pair stays and its
    // line is extended.
    while (b_.packet <= index && nextSample(later)) {
        a_ = b_;
        b_ = later;
    }
    // A clock that steps back (a discontinuity) keeps the earlier pace.
    if (b_.clock27 <= a_.clock27) {
        return a_.clock27 + (index - a_.packet);
    }
    const double perPacket = double(b_.clock27 - a_.clock27) / double(b_.packet - a_.packet);
    // Before the first sample the offset is negative, hence the signed step. With samples 1000 at
    // packet 10 and 2000 at packet 20, packet 5 gives 1000 - 500 = 500.
    return a_.clock27 + static_cast<uint64_t>(int64_t(perPacket * (double(index) - double(a_.packet))));
}

} // namespace mkdisc
