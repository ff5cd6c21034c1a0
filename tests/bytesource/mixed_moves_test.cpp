// SPDX-License-Identifier: LGPL-2.1-or-later
// Any mix of reads, byte seeks and time seeks on a title that seeks like
// libbluray (entry points, step-back over PAT/PMT/PCR, clip boundaries, short
// answers): after every move the byte source reports a position, and the
// bytes it then delivers are the title's bytes from exactly there on.
#include <random>

#include "byte_source_fixture.h"

namespace bytesource {
namespace {

using scripted::Title;

constexpr uint64_t kSeconds = 40;
constexpr uint64_t kGopPackets = 4100;

Title libblurayLikeTitle()
{
    Title t;
    t.size = kSeconds * kGopPackets * kPacket + 5000; // ends inside a unit
    t.playlist = 1;
    t.durationTicks = kSeconds * bdmv::kClockHz;
    t.stepBack = true;
    for (uint64_t k = 0; k < kSeconds; ++k) {
        uint64_t entry = (k * kGopPackets + 2 + k % 3) * kPacket;
        t.entryPoints.push_back(entry);
        t.timeMap.push_back({k * bdmv::kClockHz, entry});
    }
    t.pidOf = [](uint64_t n) -> uint16_t {
        uint64_t inGop = n % kGopPackets;
        return inGop < 2 + (n / kGopPackets) % 3 ? static_cast<uint16_t>(inGop * 0x100) : 0x1011;
    };
    t.clipStarts = {11 * kGopPackets * kPacket + 7 * kPacket, 29 * kGopPackets * kPacket};
    t.readLimit = [](uint64_t position, int len) { return (position / kUnit) % 7 == 3 ? std::min(len, 20000) : len; };
    return t;
}

TEST_F(ByteSourceTest, AfterAnyMixOfMovesTheBytesAreTheTitlesFromTheReportedPosition)
{
    QO_HANDLE h = open(libblurayLikeTitle());
    const int64_t size = static_cast<int64_t>(disc().title().size);
    std::mt19937_64 random(20240611);
    auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };

    for (int step = 0; step < 300; ++step) {
        const int64_t before = position(h);
        int64_t expected = -1;
        std::string what;
        switch (uniform(0, 4)) {
        case 0: {
            int64_t target = uniform(0, size);
            what = "absolute " + std::to_string(target);
            ASSERT_EQ(proto().url_seek(h, target, 0), target) << what;
            expected = target;
            break;
        }
        case 1: {
            int64_t delta = uniform(-1500000, 1500000);
            int64_t target = before + delta;
            what = "relative " + std::to_string(delta) + " from " + std::to_string(before);
            int64_t result = proto().url_seek(h, delta, 1);
            expected = target >= 0 && target <= size ? target : before;
            ASSERT_EQ(result, target >= 0 && target <= size ? target : -1) << what;
            break;
        }
        case 2: {
            int64_t back = uniform(0, 3000000);
            what = "from the end " + std::to_string(-back);
            ASSERT_EQ(proto().url_seek(h, -back, 2), size - back) << what;
            expected = size - back;
            break;
        }
        case 3: {
            int64_t ms = uniform(0, static_cast<int64_t>(kSeconds) * 1000 + 3000);
            what = "time " + std::to_string(ms);
            auto flag = static_cast<QO_FORMAT_SEEK_FLAG_E>(uniform(0, 3));
            uint64_t second = static_cast<uint64_t>(ms) / 1000;
            // At or past the duration the disc library does not move: the
            // time seek fails and the reader stays.
            ASSERT_EQ(proto().url_read_seek(h, 0, ms, flag), second < kSeconds ? 0 : -1) << what;
            expected = second < kSeconds ? static_cast<int64_t>(disc().title().entryPoints[second]) : before;
            break;
        }
        default: {
            int n = static_cast<int>(uniform(0, 3) == 0 ? uniform(1, 1500000) : uniform(0, 1) ? kPacket : kChunk);
            what = "read " + std::to_string(n) + " at " + std::to_string(before);
            int got = 0;
            auto bytes = read(h, n, &got);
            int64_t left = size - before;
            ASSERT_EQ(got, left > 0 ? std::min<int64_t>(n, left) : -1) << what;
            ASSERT_TRUE(bytes == disc().title().bytes(before, bytes.size())) << what;
            expected = before + static_cast<int64_t>(bytes.size());
            break;
        }
        }
        ASSERT_EQ(position(h), expected) << what;
        // The byte at the reader and the disc library behind the cache.
        ASSERT_EQ(disc().tell(), static_cast<uint64_t>(position(h) + ahead(h))) << what;
        if (ahead(h) > 0) {
            ASSERT_TRUE(
                std::vector<uint8_t>(&member(h).au8Buff[0], static_cast<const uint8_t *>(member(h).pu8BuffEnd)) ==
                disc().title().bytes(position(h) - behind(h), behind(h) + ahead(h)))
                << what;
        }
    }
}

} // namespace
} // namespace bytesource
