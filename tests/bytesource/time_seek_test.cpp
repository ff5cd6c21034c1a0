// SPDX-License-Identifier: LGPL-2.1-or-later
// Time seeks: the tick product, the seek flag handed to the disc library, and
// where the reader stands afterwards, inside and outside the cache.
#include <numeric>

#include "byte_source_fixture.h"

namespace bytesource {
namespace {

using scripted::Title;

constexpr uint64_t kGopPackets = 5000; // 960,000 bytes per second of title

// A title with a key frame each second at packet k * 5000 + 3, preceded by
// PAT, PMT and PCR packets that the first read after a seek steps back over.
Title secondsTitle(uint64_t seconds)
{
    Title t;
    t.size = seconds * kGopPackets * kPacket;
    t.playlist = 1;
    t.durationTicks = seconds * bdmv::kClockHz;
    t.stepBack = true;
    for (uint64_t k = 0; k < seconds; ++k) {
        uint64_t entry = (k * kGopPackets + 3) * kPacket;
        t.entryPoints.push_back(entry);
        t.timeMap.push_back({k * bdmv::kClockHz, entry});
    }
    t.pidOf = [](uint64_t n) -> uint16_t {
        uint64_t inGop = n % kGopPackets;
        return inGop == 0 ? 0x0000 : inGop == 1 ? 0x0100 : inGop == 2 ? 0x1001 : 0x1011;
    };
    return t;
}

uint64_t keyFrame(uint64_t second)
{
    return (second * kGopPackets + 3) * kPacket;
}

TEST_F(ByteSourceTest, TimeSeeksAskForNinetyTicksPerMillisecondWithTheFlagMapped)
{
    struct Case {
        int64_t ms;
        QO_FORMAT_SEEK_FLAG_E flag;
        uint64_t ticks;
        int seekFlag;
        int result;
    };
    const Case cases[] = {
        {10000, QO_FORMAT_AVSEEK_FLAG_NORMAL, 10 * bdmv::kClockHz, 0, 0},
        {10000, QO_FORMAT_AVSEEK_FLAG_BACKWARD, 10 * bdmv::kClockHz, 1, 0},
        {0, QO_FORMAT_AVSEEK_FLAG_BYTE, 0, 1, 0},
        {7199999, QO_FORMAT_AVSEEK_FLAG_ANY, 647999910, 1, 0},
        // Passed on as they come; the disc library does not move for them.
        {30000000000ll, QO_FORMAT_AVSEEK_FLAG_NORMAL, 2700000000000ull, 0, -1}, // product beyond 32 bits
        {-1, QO_FORMAT_AVSEEK_FLAG_BUTT, static_cast<uint64_t>(-90ll), 1, -1},
    };
    QO_HANDLE h = open(secondsTitle(8000));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(proto().url_read_seek(h, 0, c.ms, c.flag), c.result);
        ASSERT_FALSE(disc().timeSeeks.empty());
        EXPECT_EQ(disc().timeSeeks.back(), c.ticks);
        ASSERT_EQ(disc().seekFlags.size(), disc().timeSeeks.size() - 1) << "one flag before each time seek";
        EXPECT_EQ(disc().seekFlags.back(), c.seekFlag);
    }
}

TEST_F(ByteSourceTest, ATimeSeekOutsideTheCachePutsTheReaderOnTheKeyFrame)
{
    struct Case {
        const char *name;
        uint64_t seconds;
        int64_t ms;
        uint64_t landing;
    };
    const Case cases[] = {
        {"ten seconds in", 60, 10000, keyFrame(10)},
        {"between two key frames", 60, 12999, keyFrame(12)},
        {"back to the start", 60, 0, keyFrame(0)},
        {"beyond four gibibytes", 5000, 4600000, keyFrame(4600)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bd_double::reset();
        QO_HANDLE h = open(secondsTitle(c.seconds));
        read(h, 700000);
        if (c.ms == 0) {
            read(h, 300000); // so that time 0 is behind the reader
        }
        EXPECT_EQ(proto().url_read_seek(h, 0, c.ms, QO_FORMAT_AVSEEK_FLAG_BACKWARD), 0);
        EXPECT_EQ(position(h), static_cast<int64_t>(c.landing));
        EXPECT_EQ(read(h, kChunk), disc().title().bytes(c.landing, kChunk));
        // The PAT, PMT and PCR that libbluray stepped back over are not kept:
        // before a play item they are not the title's bytes there. A move
        // back over the landing point goes to the disc library.
        EXPECT_EQ(behind(h), kChunk);
        if (c.landing >= 576) {
            const int seeks = bd_double::calls("bd_seek");
            EXPECT_EQ(proto().url_seek(h, -kChunk - 576, 1), static_cast<int64_t>(c.landing) - 576);
            EXPECT_EQ(bd_double::calls("bd_seek"), seeks + 1);
            EXPECT_EQ(read(h, 576), disc().title().bytes(c.landing - 576, 576));
        }
        proto().url_close(h);
        handle_ = 0;
    }
}

TEST_F(ByteSourceTest, ATimeSeekInsideTheCacheReadsForwardToTheCacheEndOnce)
{
    QO_HANDLE h = open(secondsTitle(60));
    read(h, 1000);
    const int64_t cacheEnd = kCache;
    const size_t readsBefore = disc().readSizes.size();
    EXPECT_EQ(proto().url_read_seek(h, 0, 1000, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);

    EXPECT_EQ(position(h), static_cast<int64_t>(keyFrame(1)));
    EXPECT_EQ(ahead(h), cacheEnd - static_cast<int64_t>(keyFrame(1)));
    EXPECT_EQ(bd_double::calls("bd_seek"), 0) << "no byte seek back to the cache end";
    EXPECT_EQ(disc().tell(), static_cast<uint64_t>(cacheEnd)) << "the disc library is back behind the cache";
    // What was read again: the cached bytes from the key frame on, plus the
    // PAT, PMT and PCR before it.
    std::vector<int> asked(disc().readSizes.begin() + readsBefore, disc().readSizes.end());
    EXPECT_EQ(std::accumulate(asked.begin(), asked.end(), int64_t{0}),
              cacheEnd - static_cast<int64_t>(keyFrame(1)) + 576);

    // Seamless behind the cached bytes: nothing twice, nothing left out.
    std::vector<uint8_t> after;
    while (after.size() < 3000000) {
        auto part = read(h, kChunk);
        after.insert(after.end(), part.begin(), part.end());
    }
    EXPECT_EQ(after, disc().title().bytes(keyFrame(1), after.size()));
}

TEST_F(ByteSourceTest, ATimeSeekThatTheDiscLibraryDoesNotMakeFailsAndChangesNothing)
{
    struct Case {
        const char *name;
        int64_t ms;
    };
    // A 60 s title: at and beyond its duration, and a tick beyond 33 bits.
    const Case cases[] = {{"at the duration", 60000}, {"beyond it", 61000}, {"beyond 33 bits", 100000000000ll}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bd_double::reset();
        QO_HANDLE h = open(secondsTitle(60));
        read(h, 1000);
        const auto calls = bd_double::allCalls();
        EXPECT_EQ(proto().url_read_seek(h, 0, c.ms, QO_FORMAT_AVSEEK_FLAG_NORMAL), -1);
        EXPECT_EQ(bd_double::calls("bd_seek"), 0);
        EXPECT_EQ(bd_double::calls("bd_read"), calls.at("bd_read")) << "the cache is kept";
        EXPECT_EQ(position(h), 1000);
        EXPECT_EQ(read(h, kChunk), disc().title().bytes(1000, kChunk));
        proto().url_close(h);
        handle_ = 0;
    }
}

TEST_F(ByteSourceTest, ATimeSeekOntoTheReaderRefillsFromThere)
{
    QO_HANDLE h = open(secondsTitle(60));
    read(h, static_cast<int>(keyFrame(1)));
    const int readsBefore = bd_double::calls("bd_read");
    EXPECT_EQ(proto().url_read_seek(h, 0, 1000, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
    EXPECT_EQ(position(h), static_cast<int64_t>(keyFrame(1)));
    EXPECT_EQ(behind(h), 0) << "a fresh cache from the landing point on";
    EXPECT_GT(bd_double::calls("bd_read"), readsBefore);
    EXPECT_EQ(read(h, kChunk), disc().title().bytes(keyFrame(1), kChunk));
}

TEST_F(ByteSourceTest, WithoutADiscEveryOperationIsRefused)
{
    QO_HANDLE h = open(plainTitle(500000));
    auto *m = reinterpret_cast<SVR_URL_BLURAY_MEMBER_S *>(h);
    BLURAY *bd = m->bdinfo->bd;
    m->bdinfo->bd = nullptr;
    const auto calls = bd_double::allCalls();
    uint8_t buf[8];
    std::string reports = qo_test::diagnosticsOf([&] {
        EXPECT_EQ(proto().url_read(h, buf, 8), -1);
        EXPECT_EQ(proto().url_seek(h, 0, 1), -1);
        EXPECT_EQ(proto().url_read_seek(h, 0, 0, QO_FORMAT_AVSEEK_FLAG_NORMAL), -1);
    });
    m->bdinfo->bd = bd;
    EXPECT_EQ(bd_double::allCalls(), calls);
    EXPECT_NE(reports.find("SVR_BLURAY_ReadSeek"), std::string::npos) << reports;
    EXPECT_EQ(read(h, 8), disc().title().bytes(0, 8));
}

} // namespace
} // namespace bytesource
