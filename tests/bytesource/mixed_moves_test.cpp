// SPDX-License-Identifier: LGPL-2.1-or-later
// Any mix of reads, byte seeks and time seeks on a title that seeks like
// libbluray (entry points, step-back over PAT/PMT/PCR, clip boundaries, short
// answers): after every move the byte source reports a position, and the
// bytes it then delivers are the title's bytes from exactly there on.
#include "byte_source_fixture.h"
#include "random_moves.h"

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
    MoveRules rules;
    rules.size = static_cast<int64_t>(disc().title().size);
    rules.timeLimitMs = static_cast<int64_t>(kSeconds) * 1000 + 3000;
    rules.anyFlag = true;
    rules.longestRead = 1500000;
    // At or past the duration the disc library does not move: the time seek
    // fails and the reader stays.
    rules.landing = [&](int64_t ms, QO_FORMAT_SEEK_FLAG_E) -> std::optional<int64_t> {
        uint64_t second = static_cast<uint64_t>(ms) / 1000;
        if (second >= kSeconds) {
            return std::nullopt;
        }
        return static_cast<int64_t>(disc().title().entryPoints[second]);
    };
    rules.difference = [&](const std::vector<uint8_t> &bytes, int64_t at) {
        return bytes == disc().title().bytes(at, bytes.size()) ? std::string() : std::string("not the title's bytes");
    };
    // The disc library behind the cache, and the cache the title's bytes.
    rules.afterMove = [&](QO_HANDLE handle, const std::string &what) {
        ASSERT_EQ(disc().tell(), static_cast<uint64_t>(position(handle) + ahead(handle))) << what;
        if (ahead(handle) > 0) {
            ASSERT_TRUE(std::vector<uint8_t>(&member(handle).au8Buff[0],
                                             static_cast<const uint8_t *>(member(handle).pu8BuffEnd)) ==
                        disc().title().bytes(position(handle) - behind(handle), behind(handle) + ahead(handle)))
                << what;
        }
    };
    int insideCache = 0;
    walkRandomMoves(h, 20240611, 300, rules, &insideCache);
}

} // namespace
} // namespace bytesource
