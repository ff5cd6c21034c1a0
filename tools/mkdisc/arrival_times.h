// SPDX-License-Identifier: LGPL-2.1-or-later
// Arrival times for plain 188-byte transport packets, as Blu-ray authoring
// gives them: the programme clock (the PCRs of the first PID that carries
// one) on the straight line through the samples around each packet, carried
// on before the first and past the last, 27 MHz.
#pragma once

#include <cstdint>
#include <functional>

namespace mkdisc {

class ArrivalClock {
public:
    // The stream's 188-byte packets in order, nullptr past the last. The
    // clock reads ahead of the packets it times, so it gets a reader of its own.
    using Packets = std::function<const uint8_t *()>;

    // Throws unless the stream carries at least two PCRs on one PID.
    explicit ArrivalClock(Packets packets);

    // The clock at packet `index`; indices are asked in increasing order.
    uint64_t at(uint64_t index);

private:
    struct Sample {
        uint64_t packet = 0;
        uint64_t clock27 = 0;
    };
    bool nextSample(Sample &sample);

    Packets packets_;
    uint64_t read_ = 0; // packets read ahead so far
    bool clockPidKnown_ = false, exhausted_ = false;
    uint16_t clockPid_ = 0;
    Sample a_, b_; // the samples the packet asked for lies between, when it can
};

} // namespace mkdisc
