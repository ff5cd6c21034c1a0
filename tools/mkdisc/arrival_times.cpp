// SPDX-License-Identifier: LGPL-2.1-or-later
#include "arrival_times.h"

#include <cstring>
#include <optional>
#include <stdexcept>

#include "clip_content.h"
#include "sync_free.h"
#include "ts_packet.h"

namespace mkdisc {
namespace {

struct ClockSample {
    size_t packet;
    uint64_t clock27;
};

std::optional<uint64_t> pcrOf(const uint8_t *ts)
{
    const bool adaptation = ts[3] & 0x20;
    if (!adaptation || ts[4] < 7 || !(ts[5] & 0x10)) {
        return std::nullopt;
    }
    const uint8_t *p = ts + 6;
    const uint64_t base =
        (uint64_t(p[0]) << 25) | (uint64_t(p[1]) << 17) | (uint64_t(p[2]) << 9) | (uint64_t(p[3]) << 1) | (p[4] >> 7);
    const uint64_t extension = (uint64_t(p[4] & 0x01) << 8) | p[5];
    return base * 300 + extension;
}

uint16_t pidOf(const uint8_t *ts)
{
    return static_cast<uint16_t>(((ts[1] & 0x1F) << 8) | ts[2]);
}

// The PCRs of the first PID that carries one, in packet order.
std::vector<ClockSample> clockSamples(const std::vector<uint8_t> &bytes)
{
    std::vector<ClockSample> samples;
    std::optional<uint16_t> clockPid;
    for (size_t i = 0; i < bytes.size() / kTsSize; ++i) {
        const uint8_t *ts = bytes.data() + i * kTsSize;
        if (clockPid && pidOf(ts) != *clockPid) {
            continue;
        }
        if (auto pcr = pcrOf(ts)) {
            clockPid = pidOf(ts);
            samples.push_back({i, *pcr});
        }
    }
    return samples;
}

// The clock at a packet, on the straight line through two samples.
uint64_t clockAt(size_t packet, const ClockSample &a, const ClockSample &b)
{
    const double perPacket = double(int64_t(b.clock27 - a.clock27)) / double(b.packet - a.packet);
    return a.clock27 + static_cast<uint64_t>(int64_t(perPacket * (double(packet) - double(a.packet))));
}

} // namespace

std::vector<uint8_t> withArrivalTimes(const std::vector<uint8_t> &bytes)
{
    const auto samples = clockSamples(bytes);
    if (samples.size() < 2) {
        throw std::runtime_error("188-byte packets with fewer than two PCRs: no programme clock to time them by");
    }
    const size_t count = bytes.size() / kTsSize;
    std::vector<uint8_t> out(count * kPacketSize);
    size_t segment = 0; // samples[segment] and samples[segment + 1] bracket the packet when they can
    for (size_t i = 0; i < count; ++i) {
        while (segment + 2 < samples.size() && samples[segment + 1].packet <= i) {
            ++segment;
        }
        const ClockSample &a = samples[segment], &b = samples[segment + 1];
        // A clock that steps back (a discontinuity) keeps the earlier pace.
        const uint64_t clock = b.clock27 > a.clock27 ? clockAt(i, a, b) : a.clock27 + (i - a.packet);
        const auto ats = encodeAts(clock);
        std::memcpy(out.data() + i * kPacketSize, ats.data(), 4);
        std::memcpy(out.data() + i * kPacketSize + 4, bytes.data() + i * kTsSize, kTsSize);
    }
    return out;
}

} // namespace mkdisc
