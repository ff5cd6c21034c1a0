// Source packets from plain 188-byte transport packets: each gets the
// 4-byte header of a Blu-ray clip, its arrival time taken from the
// programme clock (PCR), interpolated between PCRs on a 27 MHz clock.
#pragma once

#include <cstdint>
#include <vector>

namespace mkdisc {

// Throws unless the bytes carry at least two PCRs on one PID.
std::vector<uint8_t> withArrivalTimes(const std::vector<uint8_t> &transportPackets);

} // namespace mkdisc
