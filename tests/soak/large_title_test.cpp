// SPDX-License-Identifier: LGPL-2.1-or-later
// A title past 4 GiB through the doubles: sizes, byte seeks, time seeks and
// streaming across the 2 GiB and 4 GiB marks, with every delivered byte
// checked against its position (the scripted disc numbers every packet), so
// a position cut to 32 bits anywhere shows at once, on the 32-bit target too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bd_double.h"
#include "loaded_plugin.h"
#include "scripted_disc.h"

namespace {

using qo_test::demuxer;
using qo_test::hostProtocol;

constexpr uint64_t kGiB = 1ull << 30;
constexpr uint64_t kPacket = scripted::kPacketSize;
constexpr QO_U32 kChunk = 0x12000;

scripted::Title largeTitle()
{
    // 4 GiB + 5 MiB and a few packets: the end is not chunk-aligned; two hours.
    return scripted::featureTitle(((4 * kGiB + 5 * 1024 * 1024) / kPacket + 11) * kPacket,
                                  2ull * 3600 * bdmv::kClockHz);
}

class LargeTitleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qo_test::plugin();
        bd_double::reset();
        disc.install();
        ASSERT_EQ(demuxer().fmt_open("bluray:/scripted/large?playlist=1", hostProtocol(), &h), 0);
        ASSERT_EQ(demuxer().fmt_find_stream(h, nullptr), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(demuxer().fmt_close(h), 0);
        EXPECT_EQ(disc.ledger().discsOpen(), 0);
        EXPECT_TRUE(disc.ledger().problems().empty()) << disc.ledger().problems().front();
        bd_double::reset();
    }

    QO_S64 position() { return demuxer().fmt_seek_pos(h, 0, 1); }

    // Reads raw chunks from `from` on until `until` is passed or the title
    // ends; checks each chunk's bytes and the position after it. Returns the
    // position reached, or -1 on a mismatch.
    int64_t streamFrom(uint64_t from, uint64_t until, bool *ended)
    {
        EXPECT_EQ(demuxer().fmt_seek_pos(h, static_cast<QO_S64>(from), 0), static_cast<QO_S64>(from));
        uint64_t at = from;
        *ended = false;
        while (at <= until) {
            QO_FORMAT_FRAME_S frame{};
            QO_S32 r = demuxer().fmt_read(h, &frame);
            if (r == -2) {
                *ended = true;
                break;
            }
            EXPECT_EQ(r, 0);
            if (r != 0) {
                return -1;
            }
            bool same = disc.title().matches(at, frame.pu8Addr, frame.u32Len);
            EXPECT_TRUE(same) << "chunk at " << at << " holds other bytes";
            EXPECT_EQ(frame.eType, QO_FORMAT_DATA_RAW);
            at += frame.u32Len;
            demuxer().fmt_free(h, &frame);
            if (!same) {
                return -1;
            }
            EXPECT_EQ(position(), static_cast<QO_S64>(at));
        }
        return static_cast<int64_t>(at);
    }

    scripted::ScriptedDisc disc{largeTitle()};
    QO_HANDLE h = 0;
};

TEST_F(LargeTitleTest, SizeAndDurationKeepSixtyFourBits)
{
    QO_FORMAT_FILE_INFO_S info{};
    ASSERT_EQ(demuxer().fmt_getinfo(h, &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.s64FileSize), disc.title().size);
    EXPECT_EQ(info.s64Duration, 2 * 3600 * 1000);
}

TEST_F(LargeTitleTest, StreamsAcrossTwoAndFourGiB)
{
    bool ended = false;
    for (uint64_t mark : {2 * kGiB, 4 * kGiB}) {
        SCOPED_TRACE(mark);
        // Start 3 MiB before the mark, on a packet boundary, so that the
        // cache refills (1 MiB each) happen on both sides of it.
        uint64_t from = (mark - 3 * 1024 * 1024) / kPacket * kPacket;
        int64_t reached = streamFrom(from, mark + 3 * 1024 * 1024, &ended);
        EXPECT_GT(reached, static_cast<int64_t>(mark));
    }
    // The last stretch reaches the title's end: the final short chunk, then -2.
    int64_t reached = streamFrom(disc.title().size - 4 * kChunk - 1920, UINT64_MAX, &ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(static_cast<uint64_t>(reached), disc.title().size);
}

// Byte seeks past 2 and 4 GiB, from the start, the reader and the end, on the
// byte source's own table and on the demuxer's: the answer, where libbluray
// was sent, and the bytes a read then delivers.
TEST_F(LargeTitleTest, ByteSeeksBeyondFourGiB)
{
    const QO_S64 size = static_cast<QO_S64>(disc.title().size);
    const QO_S64 past4 = static_cast<QO_S64>((4 * kGiB + 4096 * kPacket) / kPacket * kPacket);
    const QO_S64 unaligned = static_cast<QO_S64>(4 * kGiB + 777 * kPacket + 5);
    struct Case {
        const char *what;
        QO_S64 offset;
        QO_S32 whence;
        QO_S64 expected;
        bool movesTheDisc; // far from the cached bytes: libbluray is sent there
        bool demuxerOnly;  // the byte source hands an absolute move past the end to libbluray unbounded
    };
    const Case cases[] = {
        {"past 4 GiB", past4, 0, past4, true, false},
        {"relative, behind the chunk read", QO_S64(kPacket * 1000), 1, past4 + kChunk + QO_S64(kPacket * 1000), false,
         false},
        {"back to 2 GiB", static_cast<QO_S64>(2 * kGiB), 0, static_cast<QO_S64>(2 * kGiB), true, false},
        {"past 4 GiB, inside a packet", unaligned, 0, unaligned, true, false},
        {"from the end", -1920, 2, size - 1920, true, false},
        {"the title size itself", size, 0, size, false, false},
        {"one byte more is refused", size + 1, 0, -1, false, true},
    };
    // The byte source as the demuxer opens it, through the protocol table.
    const auto &p = qo_test::protocol();
    QO_HANDLE source = 0;
    ASSERT_EQ(p.url_open("bluray:/scripted/large?playlist=1", QO_FORMAT_URL_OPEN_RDONLY, &source), 0);
    EXPECT_EQ(p.url_seek(source, 0, 2), size) << "the size from the end";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("byte source: ") + c.what);
        if (c.demuxerOnly) {
            continue;
        }
        ASSERT_EQ(p.url_seek(source, c.offset, c.whence), c.expected);
        if (c.expected < 0) {
            continue;
        }
        if (c.movesTheDisc) {
            EXPECT_EQ(disc.seeks.back(), static_cast<uint64_t>(c.expected));
        }
        std::vector<QO_U8> bytes(kChunk);
        QO_S32 got = p.url_read(source, bytes.data(), kChunk);
        if (c.expected == size) {
            EXPECT_EQ(got, -1) << "nothing left at the end";
            continue;
        }
        ASSERT_EQ(got, static_cast<QO_S32>(std::min<QO_S64>(kChunk, size - c.expected)));
        EXPECT_TRUE(disc.title().matches(static_cast<uint64_t>(c.expected), bytes.data(), static_cast<size_t>(got)));
        EXPECT_EQ(p.url_seek(source, 0, 1), c.expected + got);
    }
    EXPECT_EQ(p.url_close(source), 0);

    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("demuxer: ") + c.what);
        QO_S64 got = demuxer().fmt_seek_pos(h, c.offset, c.whence);
        if (c.expected == size) {
            // At the end nothing is left: the position holds, the read ends.
            EXPECT_EQ(got, size);
            QO_FORMAT_FRAME_S frame{};
            EXPECT_EQ(demuxer().fmt_read(h, &frame), -2);
            continue;
        }
        EXPECT_EQ(got, c.expected);
        if (c.expected < 0) {
            continue;
        }
        QO_FORMAT_FRAME_S frame{};
        ASSERT_EQ(demuxer().fmt_read(h, &frame), 0);
        EXPECT_TRUE(disc.title().matches(static_cast<uint64_t>(c.expected), frame.pu8Addr, frame.u32Len));
        demuxer().fmt_free(h, &frame);
    }
}

TEST_F(LargeTitleTest, TimeSeekLandsBeyondFourGiB)
{
    // 1:59:55 of 2:00:00: the seek frame starts at the video PES start of
    // that time, past 4 GiB.
    constexpr QO_S64 kTargetMs = (119 * 60 + 55) * 1000;
    const auto &layout = disc.title();
    uint64_t packet =
        static_cast<uint64_t>(kTargetMs) * bdmv::kTicksPerMs * (layout.size / kPacket) / layout.durationTicks;
    uint64_t head = (packet - packet % scripted::kHeadEvery) * kPacket;
    ASSERT_GT(head, 4 * kGiB);

    ASSERT_EQ(demuxer().fmt_seek_pts(h, scripted::kVideoPid, kTargetMs, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
    QO_FORMAT_FRAME_S frame{};
    ASSERT_EQ(demuxer().fmt_read(h, &frame), 0);
    EXPECT_EQ(frame.eType, QO_FORMAT_DATA_VID);
    EXPECT_EQ(frame.s64Pts, kTargetMs);
    EXPECT_EQ(frame.u32Len, (scripted::kHeadEvery + 1) * kPacket);
    EXPECT_TRUE(disc.title().matches(head, frame.pu8Addr, frame.u32Len)) << "seek frame not from " << head;
    // Raw play goes on right behind the seek frame's last packet.
    uint64_t next = head + frame.u32Len;
    demuxer().fmt_free(h, &frame);
    EXPECT_EQ(position(), static_cast<QO_S64>(next));
    QO_FORMAT_FRAME_S chunk{};
    ASSERT_EQ(demuxer().fmt_read(h, &chunk), 0);
    EXPECT_TRUE(disc.title().matches(next, chunk.pu8Addr, chunk.u32Len));
    demuxer().fmt_free(h, &chunk);
}

} // namespace
