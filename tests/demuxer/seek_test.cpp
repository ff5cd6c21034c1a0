// SPDX-License-Identifier: LGPL-2.1-or-later
// The demuxer's time seek and byte seek through the demuxer table, over the
// test's scripted byte source.
#include <cstdint>
#include <cstring>
#include <string>

#include "demuxer_fixture.h"

namespace demuxer_test {
namespace {

// Drives the demuxer's time seek and byte seek, checking both what reaches the scripted byte
// source and what the handle's member record holds afterwards. A time seek that succeeds leaves a
// frame length and a timestamp in that record, and the next fmt_read turns them into one frame
// taken from where the source landed; the read after it gives raw chunks again. The source's
// time-seek script looks at landing when the seek runs, so a test sets landing before it calls
// fmt_seek_pts.
constexpr int64_t kTwoHoursMs = 2 * 3600 * 1000;

class SeekTest : public DemuxerTest {
protected:
    // The script is installed after opening and the records are cleared last, so the counts a test
    // sees hold nothing from the open. The title is 2000 packets of 192 bytes, 384000 bytes in
    // all, and each packet has its unit start bit set.
    QO_HANDLE ready()
    {
        source->data = makeStream(std::vector<PacketShape>(2000, PacketShape{kVideoPid, kUnitStart}));
        QO_HANDLE handle = openReady();
        source->timeToPosition = [this](int64_t) { return std::optional<int64_t>(landing); };
        source->clearRecords();
        return handle;
    }
    // Byte position, not a packet number. Whole multiples of kPacket keep the landing on a packet
    // boundary, which packetNumbers() needs to recognise the packets.
    int64_t landing = 0;
};

TEST_F(SeekTest, TimeSeekPassesTheTargetOnAndArmsOneSeekFrame)
{
    QO_HANDLE handle = ready();
    source->pos = 5 * kPacket;
    for (QO_FORMAT_SEEK_FLAG_E flag : {QO_FORMAT_AVSEEK_FLAG_NORMAL, QO_FORMAT_AVSEEK_FLAG_BACKWARD,
                                       QO_FORMAT_AVSEEK_FLAG_BYTE, QO_FORMAT_AVSEEK_FLAG_ANY}) {
        SCOPED_TRACE(flag);
        // Cleared on each pass, since the checks below expect exactly one time seek per flag.
        source->clearRecords();
        EXPECT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 600000, flag), 0);
        ASSERT_EQ(source->readSeekCalls.size(), 1u);
        EXPECT_EQ(source->readSeekCalls[0].streamIndex, kVideoPid);
        EXPECT_EQ(source->readSeekCalls[0].pts, 600000);
        EXPECT_EQ(source->readSeekCalls[0].flag, flag);
        // Only the position query before it: the seek reads nothing itself.
        EXPECT_EQ(source->positionQueries(), 1);
        EXPECT_TRUE(source->moves().empty());
        EXPECT_EQ(source->reads, 0);
        // An armed seek frame shows here as 0x100000; the other tests read -1 as nothing armed.
        EXPECT_EQ(member(handle).s32SeekFrameLen, 0x100000);
        EXPECT_EQ(member(handle).s64SeekFramePts, 600000);
        EXPECT_EQ(member(handle).s32CurStreamIndex, kVideoPid);
    }
}

TEST_F(SeekTest, TargetsBeyondTheDurationAskForItsLastMillisecond)
{
    struct Case {
        uint64_t durationTicks;
        int64_t asked;
        int64_t passed;
    };
    // Only a target strictly above the duration is replaced. Two hours are 7200000 ms: 7200001
    // goes on as 7199999, while 7200000 itself goes on unchanged.
    const Case cases[] = {
        {2 * 3600 * kTicksPerSecond, kTwoHoursMs + 1, kTwoHoursMs - 1},
        {2 * 3600 * kTicksPerSecond, INT64_MAX, kTwoHoursMs - 1},
        {2 * 3600 * kTicksPerSecond, kTwoHoursMs, kTwoHoursMs},
        {0, 1, -1},
        {0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        // Set before ready() opens this case's handle. Every case closes its own handle at the
        // end, so no duration carries over to the next one.
        disc.title().durationTicks = c.durationTicks;
        QO_HANDLE handle = ready();
        ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, c.asked, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
        ASSERT_EQ(source->readSeekCalls.size(), 1u);
        EXPECT_EQ(source->readSeekCalls[0].pts, c.passed);
        QO_FORMAT_FRAME_S frame = hostFrame();
        ASSERT_EQ(demuxer().fmt_read(handle, &frame), 0);
        EXPECT_EQ(frame.s64Pts, c.passed) << "the frame is stamped with the clamped target";
        demuxer().fmt_free(handle, &frame);
        closeHandle(handle);
    }
}

TEST_F(SeekTest, NegativeTargetIsRefusedWithoutTouchingTheByteSource)
{
    QO_HANDLE handle = ready();
    std::string out =
        printed([&] { EXPECT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, -1, QO_FORMAT_AVSEEK_FLAG_NORMAL), -1); });
    EXPECT_NE(out.find("seek pts -1 < 0, seek fail!"), std::string::npos) << out;
    EXPECT_NE(out.find("[Orvant][svr_bluraydec:"), std::string::npos) << out;
    // Not even a position query is recorded, so the sign of the target is checked before the byte
    // source is asked anything.
    EXPECT_TRUE(source->seeks.empty());
    EXPECT_EQ(source->readSeeks, 0);
    EXPECT_EQ(member(handle).s32SeekFrameLen, -1);
}

TEST_F(SeekTest, RefusedTimeSeekPutsTheByteSourceBackAndDisarms)
{
    QO_HANDLE handle = ready();
    landing = 7 * kPacket;
    // Succeeds first so that the record holds known values, 1000 and kVideoPid. The refused seek
    // below uses another time and another stream, which would show up if a failure stored them.
    ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 1000, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
    // Packet 40 differs from the landing at packet 7, so the move back checked below can only come
    // from the position asked for at the start of the refused seek.
    source->pos = 40 * kPacket;
    source->clearRecords();

    source->timeToPosition = [](int64_t) { return std::nullopt; };
    EXPECT_EQ(demuxer().fmt_seek_pts(handle, 0x1100, 2000, QO_FORMAT_AVSEEK_FLAG_NORMAL), -1);
    std::vector<SeekCall> moves = source->moves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].offset, 40 * (int64_t)kPacket);
    EXPECT_EQ(moves[0].whence, 0);
    // The first seek's frame was never read and was still armed, so the refusal itself has to
    // disarm it.
    EXPECT_EQ(member(handle).s32SeekFrameLen, -1);
    EXPECT_EQ(member(handle).s64SeekFramePts, 1000) << "kept from the successful seek";
    EXPECT_EQ(member(handle).s32CurStreamIndex, kVideoPid);
}

TEST_F(SeekTest, TimeSeekNeedsTheByteSourcesTimeSeek)
{
    QO_HANDLE handle = ready();
    // Cleared after opening and still noticed, so the demuxer has to look at this table at the
    // time of the seek rather than at a copy made on open.
    table.url_read_seek = nullptr;
    std::string out =
        printed([&] { EXPECT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 10, QO_FORMAT_AVSEEK_FLAG_NORMAL), -1); });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(source->seeks.empty());
    EXPECT_EQ(member(handle).s32SeekFrameLen, -1);
}

TEST_F(SeekTest, SecondTimeSeekBeforeTheReadWins)
{
    QO_HANDLE handle = ready();
    landing = 3 * kPacket;
    ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 1000, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
    landing = 9 * kPacket;
    ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 2000, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
    QO_FORMAT_FRAME_S frame = hostFrame();
    ASSERT_EQ(demuxer().fmt_read(handle, &frame), 0);
    EXPECT_EQ(frame.s64Pts, 2000);
    // The whole frame is two packets, 384 bytes, starting at the second landing, 9 * 192 = 1728.
    // Nothing of the first landing at packet 3 is left.
    EXPECT_EQ(packetNumbers(frame.pu8Addr, frame.u32Len), (std::vector<int64_t>{9, 10}));
    demuxer().fmt_free(handle, &frame);
    frame = hostFrame();
    ASSERT_EQ(demuxer().fmt_read(handle, &frame), 0);
    EXPECT_EQ(frame.eType, QO_FORMAT_DATA_RAW) << "exactly one seek frame";
    demuxer().fmt_free(handle, &frame);
}

TEST_F(SeekTest, ByteSeekIsBoundedByTheTitleSizeOnItsRawValue)
{
    struct Case {
        const char *name;
        int64_t offset;
        int32_t whence;
        bool passed;
    };
    QO_HANDLE handle = ready();
    const int64_t size = (int64_t)source->data.size();
    // The offset is compared with the size as given, whatever the whence. From position 192000 a
    // relative move of 384001 is refused for its raw value, and negative offsets pass the bound.
    const Case cases[] = {
        {"to the size", size, 0, true},
        {"one past the size", size + 1, 0, false},
        {"from the end, back", -int64_t(kPacket), 2, true},
        {"from the end, past the size", size + 1, 2, false},
        {"relative, more than the size", size + 1, 1, false},
        {"relative, back", -2 * int64_t(kPacket), 1, true},
        {"to the start", 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case because an accepted move changes it; the relative case then goes
        // from packet 1000 to packet 998.
        source->pos = 1000 * kPacket;
        source->clearRecords();
        QO_S64 result = demuxer().fmt_seek_pos(handle, c.offset, c.whence);
        if (c.passed) {
            ASSERT_EQ(source->seeks.size(), 1u);
            EXPECT_EQ(source->seeks[0].offset, c.offset);
            EXPECT_EQ(source->seeks[0].whence, c.whence);
            EXPECT_EQ(result, source->pos) << "the byte source's answer, unchanged";
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(source->seeks.empty());
        }
    }
}

TEST_F(SeekTest, ByteSeekPassesTheByteSourcesRefusalOn)
{
    QO_HANDLE handle = ready();
    EXPECT_EQ(demuxer().fmt_seek_pos(handle, -1, 0), -1) << "the byte source refuses negative positions";
    EXPECT_EQ(demuxer().fmt_seek_pos(handle, 0, 7), -1);
    // Both calls reached the byte source: -1 is below the size bound, and the demuxer leaves an
    // unknown whence for the source to refuse.
    EXPECT_EQ(source->seeks.size(), 2u);
}

TEST_F(SeekTest, ByteSeekDisarmsAnArmedSeekFrame)
{
    QO_HANDLE handle = ready();
    landing = 2 * kPacket;
    ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 4321, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
    ASSERT_EQ(demuxer().fmt_seek_pos(handle, 50 * kPacket, 0), 50 * (int64_t)kPacket);
    EXPECT_EQ(member(handle).s32SeekFrameLen, -1);
    // The next read is a raw chunk of the new position, stamped with no time.
    QO_FORMAT_FRAME_S frame = hostFrame();
    ASSERT_EQ(demuxer().fmt_read(handle, &frame), 0);
    EXPECT_EQ(frame.eType, QO_FORMAT_DATA_RAW);
    EXPECT_EQ(frame.s64Pts, 0);
    ASSERT_GE(frame.u32Len, 2 * kPacket);
    // The chunk may be longer than two packets, so only its start is compared.
    EXPECT_EQ(packetNumbers(frame.pu8Addr, 2 * kPacket), (std::vector<int64_t>{50, 51}));
    demuxer().fmt_free(handle, &frame);

    // Asking for the position, or a refused byte seek, leaves an armed frame armed.
    ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 4321, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
    // Offset 0 with whence 1 is the position query. It answers 384, the landing at packet 2.
    EXPECT_EQ(demuxer().fmt_seek_pos(handle, 0, 1), 2 * (int64_t)kPacket);
    EXPECT_EQ(member(handle).s32SeekFrameLen, 0x100000);
    // Armed afresh so that the refused byte seek is judged on its own, whatever the position query
    // did.
    ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 4321, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
    EXPECT_EQ(demuxer().fmt_seek_pos(handle, -1, 0), -1);
    EXPECT_EQ(member(handle).s32SeekFrameLen, 0x100000);
}

TEST_F(SeekTest, NullHandleIsRefusedSilently)
{
    std::string out = printed([&] {
        // The other arguments are acceptable, so the refusal comes from the handle alone. Unlike a
        // negative target, it prints nothing.
        EXPECT_EQ(demuxer().fmt_seek_pts(0, kVideoPid, 0, QO_FORMAT_AVSEEK_FLAG_NORMAL), -1);
        EXPECT_EQ(demuxer().fmt_seek_pos(0, 0, 0), -1);
    });
    EXPECT_EQ(out, "");
}

} // namespace
} // namespace demuxer_test
