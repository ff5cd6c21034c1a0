// SPDX-License-Identifier: LGPL-2.1-or-later
// Byte seeks: the windows the cache serves, the moves through the disc
// library, and landing on the asked byte although libbluray lands on the
// entry point before it.
#include <algorithm>
#include <map>

#include "byte_source_fixture.h"

namespace bytesource {
namespace {

using scripted::Title;

// Large enough that a cache filled at 4,000,000, ending at 5,048,576, still stops short of the
// title's end. The constant is unsigned, so it is cast to int64_t before it is negated to make a
// negative offset.
constexpr uint64_t kTitle = 6000000;

// Gives each test a reader with cached bytes on both sides, so one state can show moves back,
// moves ahead and refused moves.
class ByteSeekTest : public ByteSourceTest {
protected:
    // Reader at 200,000 with 5,000 bytes behind it in the cache, whose first
    // byte is title byte 195,000.
    QO_HANDLE openWithHistory(Title t)
    {
        // The open has already cached bytes 0 to 1,048,576, so a direct seek to 195,000 would be
        // served from them and leave 195,000 bytes behind the reader. Going to 4,000,000 first
        // puts the target outside the cache and forces a refill that starts exactly there.
        QO_HANDLE h = open(std::move(t));
        // Away and back: a move backwards refills from its target.
        EXPECT_EQ(proto().url_seek(h, 4000000, 0), 4000000);
        EXPECT_EQ(proto().url_seek(h, 195000, 0), 195000);
        read(h, 5000);
        EXPECT_EQ(behind(h), 5000);
        return h;
    }
    // State taken before and after a move that must fail; the call counts tell whether the move
    // reached the disc library.
    struct Snapshot {
        int64_t position, ahead;
        std::map<std::string, int> calls;
    };
    Snapshot snapshot(QO_HANDLE h) { return {position(h), ahead(h), bd_double::allCalls()}; }
};

TEST_F(ByteSeekTest, MovesInsideTheirWindowsTouchNoDiscAndMovesOutsideDo)
{
    struct Case {
        const char *name;
        int64_t offset;
        int whence;
        bool servedFromCache;
        int64_t landing; // reader afterwards
    };
    // 195,000 + 1,048,576 = 1,243,576. This end still counts as inside the window: a seek to it
    // makes no disc call, while 1,243,577 needs one.
    const int64_t cacheEnd = 195000 + kCache; // end of the cached bytes
    const Case cases[] = {
        {"relative 0", 0, 1, true, 200000},
        {"relative back to the first cached byte", -5000, 1, true, 195000},
        {"relative back one past it", -5001, 1, false, 194999},
        {"relative to the end of the cache", cacheEnd - 200000, 1, true, cacheEnd},
        {"relative one past the end of the cache", cacheEnd - 200000 + 1, 1, false, cacheEnd + 1},
        {"absolute to the reader", 200000, 0, true, 200000},
        {"absolute to the end of the cache", cacheEnd, 0, true, cacheEnd},
        {"absolute one packet back, still cached", 200000 - kPacket, 0, true, 200000 - kPacket},
        {"absolute to the first cached byte", 195000, 0, true, 195000},
        {"absolute one before it", 194999, 0, false, 194999},
        {"absolute far ahead", 4000000, 0, false, 4000000},
        {"from the end", -1000, 2, false, kTitle - 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bd_double::reset();
        QO_HANDLE h = openWithHistory(plainTitle(kTitle));
        const auto before = bd_double::allCalls();
        EXPECT_EQ(proto().url_seek(h, c.offset, c.whence), c.landing);
        // The calls are compared before the read below, because a read from the end of the cache
        // finds nothing cached and has to go to the disc.
        if (c.servedFromCache) {
            EXPECT_EQ(bd_double::allCalls(), before);
        } else {
            // A move outside the window costs exactly one seek and one refill. The lookups with
            // at() rely on openWithHistory having already made both calls.
            EXPECT_EQ(bd_double::calls("bd_seek"), before.at("bd_seek") + 1);
            EXPECT_EQ(bd_double::calls("bd_read"), before.at("bd_read") + 1);
        }
        // Near the end a whole chunk is not left: from 5,999,000 only 1,000 bytes are asked for
        // and compared.
        int64_t n = std::min<int64_t>(kChunk, kTitle - c.landing);
        EXPECT_EQ(read(h, static_cast<int>(n)), disc().title().bytes(c.landing, n));
        proto().url_close(h);
        handle_ = 0;
    }
}

TEST_F(ByteSeekTest, RefusedMovesChangeNothing)
{
    struct Case {
        const char *name;
        int64_t offset;
        int whence;
        const char *report; // nullptr: none
    };
    // With the reader at 200,000 the relative moves would land on 6,200,000 and -100,000, and the
    // one from the end on -1. An unknown origin is refused without any report.
    const Case cases[] = {
        {"absolute to -1", -1, 0, "seek fail"},
        {"relative past the known title size", static_cast<int64_t>(kTitle), 1, "lseek fail"},
        {"relative to before the title's start", -300000, 1, "lseek fail"},
        {"from the end to before the title's start", -static_cast<int64_t>(kTitle) - 1, 2, "lseek fail"},
        {"origin 3", 0, 3, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bd_double::reset();
        QO_HANDLE h = openWithHistory(plainTitle(kTitle));
        const auto before = snapshot(h);
        int64_t result = 0;
        std::string reports = qo_test::diagnosticsOf([&] { result = proto().url_seek(h, c.offset, c.whence); });
        EXPECT_EQ(result, -1);
        if (c.report != nullptr) {
            EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
        } else {
            EXPECT_EQ(reports, "");
        }
        // Only seeks and reads are compared, so a refusal may still ask the disc library for other
        // things.
        EXPECT_EQ(bd_double::calls("bd_seek"), before.calls.at("bd_seek"));
        EXPECT_EQ(bd_double::calls("bd_read"), before.calls.at("bd_read"));
        const auto after = snapshot(h);
        EXPECT_EQ(after.position, before.position);
        EXPECT_EQ(after.ahead, before.ahead);
        proto().url_close(h);
        handle_ = 0;
    }
}

TEST_F(ByteSeekTest, AFailedDiscSeekLeavesReaderAndCache)
{
    QO_HANDLE h = openWithHistory(plainTitle(kTitle));
    // Installed after the history is built, since that needs working seeks. The target 3,000,000
    // lies outside the cache, so the move does reach the failing call.
    bd_double::hooks().seek = [](BLURAY *, uint64_t) { return int64_t{-1}; };
    const auto before = snapshot(h);
    std::string reports = qo_test::diagnosticsOf([&] { EXPECT_EQ(proto().url_seek(h, 3000000, 0), -1); });
    EXPECT_NE(reports.find("lseek fail"), std::string::npos);
    EXPECT_EQ(position(h), before.position);
    EXPECT_EQ(ahead(h), before.ahead);
    // These bytes come from the kept cache, which shows that the failed move did not discard it.
    EXPECT_EQ(read(h, 1000), disc().title().bytes(200000, 1000));
}

TEST_F(ByteSeekTest, AMoveToTheTitleEndLeavesNothingToRead)
{
    // The same end is reached as an absolute offset of 6,000,000 and as offset 0 from the end.
    for (int whence : {0, 2}) {
        SCOPED_TRACE(whence);
        bd_double::reset();
        QO_HANDLE h = openWithHistory(plainTitle(kTitle));
        int64_t offset = whence == 0 ? static_cast<int64_t>(kTitle) : 0;
        EXPECT_EQ(proto().url_seek(h, offset, whence), static_cast<int64_t>(kTitle));
        EXPECT_EQ(member(h).bEof, QO_TRUE);
        int got = 0;
        read(h, 10, &got);
        EXPECT_EQ(got, -1);
        // And back: the title reads again from there.
        EXPECT_EQ(proto().url_seek(h, 5000, 0), 5000);
        // Data after the move back shows that the end state set above does not outlast a seek.
        EXPECT_EQ(read(h, 100), disc().title().bytes(5000, 100));
        proto().url_close(h);
        handle_ = 0;
    }
}

TEST_F(ByteSeekTest, ByteSeeksLandOnTheAskedByteNotOnTheEntryPointBeforeIt)
{
    // Entry points 1.5 MiB apart, each preceded by PAT, PMT and PCR packets
    // that the first read after a seek steps back over.
    Title t = plainTitle(kTitle);
    t.stepBack = true;
    // One entry point every 1,572,864 bytes, at 576, 1,573,440, 3,146,304 and 4,719,168.
    for (uint64_t e = 0; e < kTitle; e += 8192 * kPacket) {
        t.entryPoints.push_back(e + 3 * kPacket);
    }
    t.pidOf = [](uint64_t n) -> uint16_t {
        uint64_t inGop = n % 8192;
        return inGop == 0 ? 0x0000 : inGop == 1 ? 0x0100 : inGop == 2 ? 0x1001 : 0x1011;
    };
    QO_HANDLE h = open(t);
    // 5,000,000 lies 280,832 bytes behind its entry point, the second target is exactly on one,
    // the third is inside the packets before it, and 17 comes before the first entry point at 576.
    const int64_t targets[] = {5000000, 8192 * kPacket + 3 * kPacket, 8192 * kPacket + 100, 2500000, 2500000 - kPacket,
                               17};
    for (int64_t target : targets) {
        SCOPED_TRACE(target);
        EXPECT_EQ(proto().url_seek(h, target, 0), target);
        EXPECT_EQ(read(h, kChunk), disc().title().bytes(target, kChunk));
    }
    // The demuxer's move back to the packet before the reader.
    int64_t here = position(h);
    EXPECT_EQ(proto().url_seek(h, here - kPacket, 0), here - kPacket);
    // Two packets, so the read runs across the old reader position and would show a gap or a
    // repeat there.
    EXPECT_EQ(read(h, 2 * kPacket), disc().title().bytes(here - kPacket, 2 * kPacket));
}

} // namespace
} // namespace bytesource
