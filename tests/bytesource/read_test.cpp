// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading the byte source: cache service, direct reads and refills, the end of
// the title, damaged units and the failures of the disc library.
#include "byte_source_fixture.h"

namespace bytesource {
namespace {

using scripted::Title;

TEST_F(ByteSourceTest, ATitleOf1500000BytesReadInChunksStepByStep)
{
    QO_HANDLE h = open(plainTitle(1500000));
    std::vector<uint8_t> all;
    auto take = [&](int expected) {
        int got = 0;
        auto part = read(h, kChunk, &got);
        EXPECT_EQ(got, expected);
        all.insert(all.end(), part.begin(), part.end());
    };
    const auto callsAfterOpen = bd_double::allCalls();
    for (int i = 0; i < 14; ++i) {
        take(kChunk);
    }
    EXPECT_EQ(bd_double::allCalls(), callsAfterOpen) << "a cache-served read calls the disc library";
    EXPECT_EQ(ahead(h), 16384);

    take(kChunk); // 16,384 cached + 57,344 direct, then the refill up to the end
    EXPECT_EQ(disc().readSizes, (std::vector<int>{1048576, 57344, 394080}));
    EXPECT_EQ(position(h), 1105920);
    EXPECT_EQ(ahead(h), 394080);
    EXPECT_EQ(member(h).bEof, QO_TRUE);

    const auto callsAfterRefill = bd_double::allCalls();
    for (int i = 0; i < 5; ++i) {
        take(kChunk);
    }
    take(25440);
    take(-1);
    EXPECT_EQ(bd_double::allCalls(), callsAfterRefill);
    EXPECT_EQ(all, disc().title().bytes(0, 1500000));
}

TEST_F(ByteSourceTest, ReadsOfNothingAndOfExactlyTheCachedCount)
{
    QO_HANDLE h = open(plainTitle(3000000));
    uint8_t byte = 0;
    EXPECT_EQ(proto().url_read(h, &byte, 0), 0);
    EXPECT_EQ(position(h), 0);

    EXPECT_EQ(read(h, static_cast<int>(kCache)), disc().title().bytes(0, kCache));
    EXPECT_EQ(ahead(h), 0);
    EXPECT_EQ(bd_double::calls("bd_read"), 1) << "the cache served it";

    // Nothing cached: the whole request is read directly, then the refill.
    EXPECT_EQ(read(h, 1000), disc().title().bytes(kCache, 1000));
    EXPECT_EQ(disc().readSizes, (std::vector<int>{1048576, 1000, 1048576}));
    EXPECT_EQ(position(h), kCache + 1000);

    // At the end with an empty cache a read of 0 still answers 0.
    readToEnd(h);
    EXPECT_EQ(proto().url_read(h, &byte, 0), 0);
    EXPECT_EQ(proto().url_read(h, &byte, 1), -1);
}

TEST_F(ByteSourceTest, ANegativeSizeOrNoBufferWritesNothingAndChangesNothing)
{
    QO_HANDLE h = open(plainTitle(500000));
    read(h, 100);
    std::vector<uint8_t> guard(64, 0xEE);
    std::string reports = qo_test::diagnosticsOf([&] {
        EXPECT_EQ(proto().url_read(h, guard.data(), -5), -1);
        EXPECT_EQ(proto().url_read(h, nullptr, 10), -1);
    });
    EXPECT_NE(reports.find("invalid param"), std::string::npos);
    EXPECT_EQ(guard, std::vector<uint8_t>(64, 0xEE));
    EXPECT_EQ(position(h), 100);
    EXPECT_EQ(read(h, 50), disc().title().bytes(100, 50));
}

TEST_F(ByteSourceTest, WithAnUnknownTitleSizeReadsAreUnboundedAndEndOnAnEmptyAnswer)
{
    Title t = plainTitle(1500000);
    t.reportedSize = 0;
    QO_HANDLE h = open(t);
    EXPECT_EQ(member(h).s64FileLen, 0);
    EXPECT_EQ(readToEnd(h), disc().title().bytes(0, 1500000));
    ASSERT_GE(disc().readSizes.size(), 3u);
    // The refill at 1,105,920 asks for a whole cache although 394,080 are left.
    EXPECT_EQ(disc().readSizes[1], 57344);
    EXPECT_EQ(disc().readSizes[2], kCache);
    EXPECT_EQ(member(h).bEof, QO_TRUE);
}

TEST_F(ByteSourceTest, ADroppedUnitCostsItsOwnBytesAndNotTheRestOfTheTitle)
{
    // libbluray answers what it had (0 when the broken unit is the first of
    // the call) and goes on behind it on the next call; bd_tell does not
    // count the dropped bytes, so its end comes before the reported size.
    struct Case {
        const char *name;
        std::set<uint64_t> dropped;
        int chunk;
        int64_t startAt; // byte seek before reading; -1: read from the open
    };
    const Case cases[] = {
        {"one unit inside the first fill", {20}, kChunk, -1},
        {"the very first unit", {0}, kChunk, -1},
        {"the unit a seek lands on", {300}, kChunk, 300 * kUnit},
        {"a run of units where a seek lands", {300, 301, 302, 303, 304}, kPacket, 300 * kUnit},
        {"a run across a refill", {169, 170, 171, 172}, kChunk, -1},
        {"units read directly by large requests", {200, 300}, 700000, -1},
        {"the last unit", {(3000000 - 1) / kUnit}, kPacket, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bd_double::reset();
        Title t = plainTitle(3000000);
        t.droppedUnits = c.dropped;
        QO_HANDLE h = open(t);
        ASSERT_NE(h, 0u);
        uint64_t from = 0;
        if (c.startAt >= 0) {
            ASSERT_EQ(proto().url_seek(h, c.startAt, 0), c.startAt);
            from = static_cast<uint64_t>(c.startAt);
        }
        auto all = readToEnd(h, c.chunk);
        EXPECT_EQ(all, disc().title().bytesSkippingDropped(from, 3000000));
        EXPECT_EQ(member(h).bEof, QO_TRUE);
        int result = 0;
        read(h, c.chunk, &result);
        EXPECT_EQ(result, -1);
        proto().url_close(h);
        handle_ = 0;
    }
}

TEST_F(ByteSourceTest, ShortAnswersBeforeTheEndAreReadOn)
{
    Title t = plainTitle(2500000);
    t.readLimit = [](uint64_t, int len) { return len < 10000 ? len : 10000; };
    t.clipStarts = {700000, 1800000};
    QO_HANDLE h = open(t);
    EXPECT_EQ(ahead(h), kCache) << "the first fill is made whole";
    int got = 0;
    std::vector<uint8_t> all;
    while (true) {
        auto part = read(h, kChunk, &got);
        if (got <= 0) {
            break;
        }
        if (position(h) < 2500000) {
            EXPECT_EQ(got, kChunk);
        }
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(all, disc().title().bytes(0, 2500000));
}

TEST_F(ByteSourceTest, AFailingDiscLibraryEndsTheTitleWithWhatCame)
{
    Title t = plainTitle(3000000);
    disc_ = std::make_unique<scripted::ScriptedDisc>(t);
    disc_->faults().failCallOf("bd_read", scripted::Failure::Negative, 3); // the refill after the first direct read
    QO_HANDLE h = openInstalled();
    read(h, static_cast<int>(kCache) - 100);
    int got = 0;
    auto part = read(h, 1000, &got);
    EXPECT_EQ(got, 1000);
    EXPECT_EQ(part, disc().title().bytes(kCache - 100, 1000));
    EXPECT_EQ(member(h).bEof, QO_TRUE);
    EXPECT_EQ(ahead(h), 0);
    read(h, 1, &got);
    EXPECT_EQ(got, -1);
}

TEST_F(ByteSourceTest, ADiscPositionPastTheTitleSizeFailsWithoutTakingTheCachedBytes)
{
    QO_HANDLE h = open(plainTitle(3000000));
    read(h, 1000);
    // The disc library claims a position past its own title size.
    bd_double::hooks().tell = [](BLURAY *) { return uint64_t{3000001}; };
    const int64_t cached = ahead(h);
    int got = 0;
    std::string reports = qo_test::diagnosticsOf([&] { read(h, static_cast<int>(cached) + 1, &got); });
    EXPECT_EQ(got, -1);
    EXPECT_NE(reports.find("invalid current position"), std::string::npos) << reports;
    EXPECT_EQ(position(h), 1000);
    EXPECT_EQ(ahead(h), cached);
    // The next read delivers the cached bytes, short, and the one after -1.
    EXPECT_EQ(read(h, static_cast<int>(cached) + 1, &got), disc().title().bytes(1000, cached));
    EXPECT_EQ(got, cached);
    read(h, 1, &got);
    EXPECT_EQ(got, -1);
}

} // namespace
} // namespace bytesource
