// SPDX-License-Identifier: LGPL-2.1-or-later
// The packet reader through the demuxer table: raw chunks, seek frames and
// resynchronisation, over the test's scripted byte source.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "delivered_frame.h"
#include "demuxer_fixture.h"

namespace demuxer_test {
namespace {

// Drives the demuxer's fmt_ calls over an in-memory byte source and checks the frames and the
// calls that reached the source. A test builds a title of numbered packets, opens it, and either
// reads raw chunks or first arms a seek frame with a time seek whose landing position it dictates.
// Delivered bytes are turned back into packet numbers, so a lost, repeated or misplaced packet
// shows up as a wrong list. The source's records are cleared before the step under test, so the
// counts cover that step alone.
constexpr uint16_t kAudioPid = 0x1100;
constexpr int32_t kRawChunk = 0x12000;
constexpr int32_t kSeekFrameSize = 0x100000;
constexpr int64_t kTarget = 600000;

// Recovers the numbers that makePacket wrote into the packets. A trailing part of a packet is
// ignored, so a test that cares about the exact length has to check u32Len or the bytes as well.
std::vector<int64_t> numbers(const Delivered &d)
{
    return packetNumbers(d.bytes.data(), d.bytes.size());
}

class ReaderTest : public DemuxerTest {
protected:
    // The title must be in place before the demuxer opens it. The records are cleared last, so
    // reads and seeks made while opening do not count against the test.
    QO_HANDLE ready(const std::vector<PacketShape> &packets)
    {
        source->data = makeStream(packets);
        QO_HANDLE handle = openReady();
        source->clearRecords();
        return handle;
    }

    // A time seek whose byte source lands at position.
    void armSeekFrame(QO_HANDLE handle, uint16_t pid, int64_t position, int64_t ms = kTarget)
    {
        // The requested time is ignored and the position is captured by value, because the source
        // keeps this function and calls it after armSeekFrame's argument has changed or gone.
        source->timeToPosition = [position](int64_t) { return std::optional<int64_t>(position); };
        ASSERT_EQ(demuxer().fmt_seek_pts(handle, pid, ms, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
        // Drops the record of the time seek itself. The position it reached stays, since
        // clearRecords leaves the source's state alone.
        source->clearRecords();
    }

    // Reads one frame into the host's kind of record.
    Delivered read(QO_HANDLE handle) { return readAndFree(handle, hostFrame()); }

    // Reads an armed seek frame, whose buffer must read zero behind the
    // frame's length as it came from the host's allocation: packets read
    // and not kept leave nothing there.
    Delivered readSeekFrame(QO_HANDLE handle)
    {
        Delivered d;
        d.frame = hostFrame();
        d.result = demuxer().fmt_read(handle, &d.frame);
        // Without a buffer there is nothing to compare or free, so the caller gets the result code
        // and the record as they came back.
        if (d.result != 0 || d.frame.pu8Addr == nullptr) {
            return d;
        }
        const QO_U8 *begin = d.frame.pu8Addr;
        d.bytes.assign(begin, begin + d.frame.u32Len);
        // Looks at the whole 1 MiB allocation, so this helper fits seek frames and not the smaller
        // raw chunks. It has to run before fmt_free releases the buffer.
        EXPECT_TRUE(std::all_of(begin + d.frame.u32Len, begin + kSeekFrameSize, [](QO_U8 b) { return b == 0; }))
            << "the frame's buffer is zero behind its length";
        // fmt_free zeroes the record it is given. Freeing a copy leaves the members of d.frame for
        // the test to check; its pu8Addr must not be followed afterwards.
        QO_FORMAT_FRAME_S copy = d.frame;
        EXPECT_EQ(demuxer().fmt_free(handle, &copy), 0);
        return d;
    }

    // Offsets count in the source's data, whatever numbering dataShift gives the reader. The range
    // must lie inside the title, as nothing here checks it.
    std::vector<uint8_t> titleBytes(int64_t from, size_t length) const
    {
        return std::vector<uint8_t>(source->data.begin() + from, source->data.begin() + from + (int64_t)length);
    }
};

// Packets of another stream that do carry the unit start flag, so a reader that looked at the
// flags and forgot the stream id would start or end a frame on them.
std::vector<PacketShape> others(size_t count)
{
    return std::vector<PacketShape>(count, PacketShape{kAudioPid, kUnitStart});
}

PacketShape head(uint8_t flags = kUnitStart)
{
    return PacketShape{kVideoPid, flags};
}

std::vector<PacketShape> concat(std::initializer_list<std::vector<PacketShape>> parts)
{
    std::vector<PacketShape> all;
    for (const auto &p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Both ends are included: range(3, 14) gives twelve numbers. A last below first gives an empty
// list.
std::vector<int64_t> range(int64_t first, int64_t last)
{
    std::vector<int64_t> r;
    for (int64_t n = first; n <= last; ++n) {
        r.push_back(n);
    }
    return r;
}

// Compares with a fresh host record, so these members must come back exactly as the host had set
// them before the read.
void expectUnwrittenMembersKept(const QO_FORMAT_FRAME_S &frame)
{
    const QO_FORMAT_FRAME_S host = hostFrame();
    EXPECT_EQ(frame.pu8FrameHeader, host.pu8FrameHeader);
    EXPECT_EQ(frame.u32FrameHeaderLen, host.u32FrameHeaderLen);
    EXPECT_EQ(frame.s64Pos, host.s64Pos);
    EXPECT_EQ(frame.u32UserData, host.u32UserData);
}

TEST_F(ReaderTest, RawChunksCarryTheTitleInOrder)
{
    QO_HANDLE handle = ready(std::vector<PacketShape>(800, PacketShape{kVideoPid}));
    // 800 packets are 153600 bytes: two chunks of 73728 bytes, 384 packets each, and a last one of
    // 6144 bytes, 32 packets.
    const size_t expectedLengths[] = {kRawChunk, kRawChunk, 800 * kPacket - 2 * kRawChunk};
    int64_t at = 0;
    for (size_t length : expectedLengths) {
        SCOPED_TRACE(at);
        Delivered d = read(handle);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.frame.eType, QO_FORMAT_DATA_RAW);
        EXPECT_EQ(d.frame.bKeyFrame, QO_FALSE);
        EXPECT_EQ(d.frame.s32StreamIndex, 0);
        EXPECT_EQ(d.frame.s64Pts, 0);
        EXPECT_EQ(d.frame.u32Duration, 0u);
        ASSERT_EQ(d.frame.u32Len, length);
        EXPECT_EQ(d.bytes, titleBytes(at, length));
        expectUnwrittenMembersKept(d.frame);
        at += (int64_t)length;
    }
    // One byte-source read of a whole chunk per raw chunk.
    EXPECT_EQ(source->readSizes, (std::vector<int32_t>(3, kRawChunk)));
    // Raw reads do not even ask for the position, since a position query would be recorded here
    // too.
    EXPECT_TRUE(source->seeks.empty());

    Delivered end = read(handle);
    EXPECT_EQ(end.result, -2);
    EXPECT_EQ(end.frame.pu8Addr, nullptr);
}

TEST_F(ReaderTest, AnyAnswerOfNothingEndsTheData)
{
    for (int32_t answer : {-1, 0, -2, -1000}) {
        SCOPED_TRACE(answer);
        QO_HANDLE handle = ready(concat({others(3), {head()}, others(3)}));
        source->endOfData = answer;
        // Placed at the end by hand, so the first read already gets the scripted answer instead of
        // data.
        source->pos = (int64_t)source->data.size();
        Delivered raw = read(handle);
        EXPECT_EQ(raw.result, -2);
        EXPECT_EQ(raw.frame.pu8Addr, nullptr);

        // A seek frame whose second head never comes runs out the same way.
        armSeekFrame(handle, kVideoPid, 0);
        Delivered frame = read(handle);
        EXPECT_EQ(frame.result, -2);
        EXPECT_EQ(frame.frame.pu8Addr, nullptr);
        EXPECT_EQ(member(handle).s32SeekFrameLen, kSeekFrameSize) << "the frame stays armed";
        closeHandle(handle);
    }
}

TEST_F(ReaderTest, SeekFrameRunsFromOneHeadToTheNext)
{
    // Heads of the sought stream at 5 and 16; flag-less packets of it between.
    std::vector<PacketShape> packets = concat({others(5),
                                               {head()},
                                               others(3),
                                               {PacketShape{kVideoPid}},
                                               others(3),
                                               {PacketShape{kVideoPid}, PacketShape{kVideoPid}},
                                               others(1),
                                               {head()},
                                               others(400)});
    // The packets are 0 to 416. The 400 behind the second head are 76800 bytes, enough for the raw
    // read at the end of the test to fill a whole chunk of 73728.
    QO_HANDLE handle = ready(packets);
    armSeekFrame(handle, kVideoPid, 0);
    EXPECT_EQ(member(handle).s32SeekFrameLen, kSeekFrameSize);
    EXPECT_EQ(member(handle).s64SeekFramePts, kTarget);
    EXPECT_EQ(member(handle).s32CurStreamIndex, kVideoPid);

    Delivered d = readSeekFrame(handle);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.frame.eType, QO_FORMAT_DATA_VID);
    EXPECT_EQ(d.frame.bKeyFrame, QO_TRUE);
    EXPECT_EQ(d.frame.s32StreamIndex, kVideoPid);
    EXPECT_EQ(d.frame.s64Pts, kTarget);
    EXPECT_EQ(d.frame.u32Duration, 0u);
    // Packets 5 to 16 with both heads included: 12 times 192 bytes. The packets of the other
    // stream between the heads are kept as well.
    ASSERT_EQ(d.frame.u32Len, 2304u);
    EXPECT_EQ(d.bytes, titleBytes(5 * kPacket, 2304));
    expectUnwrittenMembersKept(d.frame);
    // One position query and one packet read for every packet examined.
    EXPECT_EQ(source->packetReads(), 17);
    EXPECT_EQ(source->positionQueries(), 17);
    // The total equals the packet reads, so no byte was read singly: a title in step needs no
    // scan.
    EXPECT_EQ(source->reads, 17);
    EXPECT_TRUE(source->moves().empty());
    // The frame is delivered once. Its length member goes back to -1 and its time to 0, which
    // makes the next read a raw one.
    EXPECT_EQ(member(handle).s32SeekFrameLen, -1);
    EXPECT_EQ(member(handle).s64SeekFramePts, 0);

    // Normal play resumes right behind the frame's last packet.
    Delivered next = read(handle);
    ASSERT_EQ(next.result, 0);
    EXPECT_EQ(next.frame.eType, QO_FORMAT_DATA_RAW);
    EXPECT_EQ(next.frame.s64Pts, 0);
    EXPECT_EQ(next.bytes, titleBytes(17 * kPacket, kRawChunk));
}

TEST_F(ReaderTest, AnyOfTheThreeFlagBitsMakesAHead)
{
    const uint8_t flags[] = {kUnitStart, kPriority, kError, kUnitStart | kPriority};
    for (uint8_t first : flags) {
        for (uint8_t second : flags) {
            SCOPED_TRACE(std::to_string(first) + "/" + std::to_string(second));
            // Packet 2 belongs to the sought stream but has no flag, the heads are 3 and 14. All
            // 16 pairs of flags must give the same frame.
            QO_HANDLE handle = ready(
                concat({others(2), {PacketShape{kVideoPid}, head(first)}, others(10), {head(second)}, others(5)}));
            armSeekFrame(handle, kVideoPid, 0);
            Delivered d = read(handle);
            ASSERT_EQ(d.result, 0);
            EXPECT_EQ(numbers(d), range(3, 14)) << "the flag-less packet before the head is dropped";
            closeHandle(handle);
        }
    }
}

TEST_F(ReaderTest, WithoutAHeadWithinTheBudgetTheFrameIsEmpty)
{
    struct Case {
        const char *name;
        uint16_t sought;
    };
    // 0x1301 stands for the made-up id of an AC-3 core: no packet carries it.
    const Case cases[] = {{"no packet of the stream", kVideoPid}, {"synthetic core id", 0x1301}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PacketShape> packets = others(6000);
        // In the second case every 50th packet is a head, but of the video stream. It must not
        // start a frame for the id that was sought.
        if (c.sought != kVideoPid) {
            for (size_t i = 0; i < packets.size(); i += 50) {
                packets[i] = head();
            }
        }
        QO_HANDLE handle = ready(packets);
        armSeekFrame(handle, c.sought, 0);
        Delivered d;
        d.frame = hostFrame();
        // Reads directly rather than through the helper, because the buffer has to be inspected
        // before it is freed.
        ASSERT_EQ(demuxer().fmt_read(handle, &d.frame), 0);
        EXPECT_EQ(d.frame.u32Len, 0u);
        EXPECT_EQ(d.frame.s32StreamIndex, -1);
        EXPECT_EQ(d.frame.eType, QO_FORMAT_DATA_VID);
        EXPECT_EQ(d.frame.s64Pts, kTarget);
        ASSERT_NE(d.frame.pu8Addr, nullptr) << "an empty frame still carries its buffer";
        EXPECT_TRUE(std::all_of(d.frame.pu8Addr, d.frame.pu8Addr + kSeekFrameSize, [](QO_U8 b) { return b == 0; }));
        EXPECT_EQ(demuxer().fmt_free(handle, &d.frame), 0);
        // The budget is the bytes read: 5462 packets reach 1 MiB.
        EXPECT_EQ(source->packetReads(), 5462);
        EXPECT_EQ(member(handle).s32SeekFrameLen, -1);
        EXPECT_EQ(member(handle).s64SeekFramePts, 0);

        Delivered next = read(handle);
        EXPECT_EQ(next.frame.eType, QO_FORMAT_DATA_RAW);
        // Packets 0 to 5461 were spent on the search and are not handed out again, so raw play
        // goes on at 5462.
        EXPECT_EQ(numbers(next).front(), 5462);
        closeHandle(handle);
    }
}

TEST_F(ReaderTest, SeekFrameNeverWritesPastItsBuffer)
{
    // A head first and no second one: every packet read is copied, and the
    // 5462nd would end 128 bytes past the buffer. The frame ends before it.
    QO_HANDLE handle = ready(concat({{head()}, others(6000)}));
    armSeekFrame(handle, kVideoPid, 0);
    Delivered d = readSeekFrame(handle);
    ASSERT_EQ(d.result, 0);
    // 5461 packets take 1048512 of the 1048576 bytes. The 64 bytes left over cannot hold another
    // packet and stay unused.
    ASSERT_EQ(d.frame.u32Len, 5461u * kPacket);
    EXPECT_LE(d.frame.u32Len, (QO_U32)kSeekFrameSize);
    EXPECT_EQ(numbers(d), range(0, 5460));
    EXPECT_EQ(d.frame.s32StreamIndex, kVideoPid);

    // The packet that did not fit was read and is not delivered again.
    Delivered next = read(handle);
    EXPECT_EQ(numbers(next).front(), 5462);
}

TEST_F(ReaderTest, AFrameItsBudgetEndsLeavesNothingBehindItsLength)
{
    // A head and 5300 packets in step, then bytes without a sync byte: the
    // packet out of step is read into the frame's room, and the scan behind
    // it spends the rest of the budget, which ends the frame before it.
    source->data = makeStream(concat({{head()}, others(5300)}));
    // The 5301 packets take 1017792 bytes, leaving 30784 of the budget. The tail is longer than
    // that, and so is the 65536-byte scan limit, so it is the budget that ends the frame. The
    // tail's bytes are 0x01 rather than zero, so any of them left in the buffer would fail the
    // zero check in readSeekFrame.
    source->data.insert(source->data.end(), 100000, 0x01);
    QO_HANDLE handle = openReady();
    source->clearRecords();
    armSeekFrame(handle, kVideoPid, 0);
    Delivered d = readSeekFrame(handle);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(numbers(d), range(0, 5300));
}

TEST_F(ReaderTest, ReaderInsideAPacketRecoversThatPacketWhole)
{
    QO_HANDLE handle = ready(concat({others(10), {head()}, others(3), {head()}, others(20)}));
    const int64_t start = 10 * kPacket;
    // The first read starts 100 bytes into packet 10. Where it expects the sync byte it finds
    // filler, byte 104 of that packet, and so knows it is out of step.
    armSeekFrame(handle, kVideoPid, start + 100);
    Delivered d = read(handle);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(numbers(d), range(10, 14));
    EXPECT_EQ(d.bytes, titleBytes(start, 5 * kPacket));

    std::vector<SeekCall> moves = source->moves();
    ASSERT_EQ(moves.size(), 2u);
    // One packet length back from the position of the failed read: start + 100 - 192.
    EXPECT_EQ(moves[0].offset, start - 92);
    EXPECT_EQ(moves[0].whence, 0);
    // The scan stops just behind the sync byte, which is the fifth byte of a packet. Going back 5
    // puts the reader on the packet's first byte.
    EXPECT_EQ(moves[1].offset, -5);
    EXPECT_EQ(moves[1].whence, 1);
    // The scan reads from 92 bytes before the packet through its sync byte.
    EXPECT_EQ(source->oneByteReads(), 97);
}

TEST_F(ReaderTest, OutOfStepRightAtTheTitleStartScansFromBehindThePacket)
{
    // The move back to -92 is refused: the scan starts at 292 and finds the
    // packet at 384, so the head at 192 is lost.
    QO_HANDLE handle = ready(concat({others(1), {head()}, others(1), {head()}, others(3), {head()}, others(10)}));
    armSeekFrame(handle, kVideoPid, 100);
    Delivered d = read(handle);
    ASSERT_EQ(d.result, 0);
    // Heads are at 1, 3 and 7. Position 292 is inside packet 1, whose sync byte has already gone
    // by, so the frame starts at the next head, 3.
    EXPECT_EQ(numbers(d), range(3, 7));
    ASSERT_FALSE(source->moves().empty());
    EXPECT_EQ(source->moves()[0].offset, -92);
    EXPECT_EQ(source->moves()[0].whence, 0);
}

TEST_F(ReaderTest, NoSyncByteWithin65536BytesEndsTheRead)
{
    std::vector<uint8_t> title(70000, 0x00);
    // The tail's packets count from 0 again, so the numbers expected below are places in the tail
    // and not in the title.
    std::vector<uint8_t> tail = makeStream(concat({others(2), {head()}, others(2), {head()}, others(40)}));
    title.insert(title.end(), tail.begin(), tail.end());
    source->data = title;
    QO_HANDLE handle = openReady();
    armSeekFrame(handle, kVideoPid, 0);

    Delivered d = read(handle);
    EXPECT_EQ(d.result, -2);
    EXPECT_EQ(d.frame.pu8Addr, nullptr);
    EXPECT_EQ(source->oneByteReads(), 65536);
    // The first packet read covers bytes 0 to 191 and the move back before the title is refused,
    // so the scan starts at 192 and stops at 65728.
    EXPECT_EQ(source->pos, int64_t(kPacket) + 65536) << "the byte source stands where the scan stopped";
    EXPECT_EQ(member(handle).s32SeekFrameLen, kSeekFrameSize);

    // The next read gathers the frame again, from there.
    Delivered again = read(handle);
    // From 65728 fewer than 4300 zeros remain before the tail, so this time the scan meets a sync
    // byte well within its limit.
    ASSERT_EQ(again.result, 0);
    EXPECT_EQ(numbers(again), range(2, 5));
    EXPECT_EQ(again.frame.s64Pts, kTarget);
}

TEST_F(ReaderTest, AfterAFailedGatheringAByteSeekRestoresNormalReads)
{
    // No sync byte anywhere: every gathering gives up.
    source->data = std::vector<uint8_t>(300000, 0x00);
    QO_HANDLE handle = openReady();
    armSeekFrame(handle, kVideoPid, 0);
    EXPECT_EQ(read(handle).result, -2);
    EXPECT_EQ(read(handle).result, -2);

    // A failed gathering leaves the frame armed, so without this seek the next read would gather
    // again. The byte seek also drops the pending time, as the stamp of 0 below shows.
    ASSERT_EQ(demuxer().fmt_seek_pos(handle, 0, 0), 0);
    Delivered d = read(handle);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.frame.eType, QO_FORMAT_DATA_RAW);
    EXPECT_EQ(d.frame.s64Pts, 0);
    EXPECT_EQ(d.bytes, titleBytes(0, kRawChunk));
}

// One pattern of damage. The damaged packets, the entry points and the expected frame are all
// given as packet numbers, not byte offsets.
struct DamageCase {
    const char *name;
    std::vector<size_t> damaged;
    std::vector<int64_t> entryPoints; // where absolute moves land; empty: exactly
    std::vector<int64_t> expected;
};

// GoogleTest finds this by the argument's namespace and prints the name in place of a dump of the
// object.
void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

class DamagedPacketTest : public ReaderTest, public ::testing::WithParamInterface<DamageCase> {};

// Heads at 3 and 13; the damaged packets' sync bytes read 0x00.
TEST_P(DamagedPacketTest, GetsPastWithoutLoopingOrRepeating)
{
    const DamageCase &c = GetParam();
    std::vector<PacketShape> packets = concat({others(3), {head()}, others(9), {head()}, others(400)});
    for (size_t n : c.damaged) {
        // Only the sync byte changes. The packet's number stays readable, so a damaged packet
        // delivered by mistake would appear in the list.
        packets[n].sync = 0x00;
    }
    QO_HANDLE handle = ready(packets);
    if (!c.entryPoints.empty()) {
        std::vector<int64_t> points = c.entryPoints;
        // Lands on the last entry point at or before the target, so the points must be in rising
        // order. With packet 9 damaged the move aims at packet 8; entry points 0 and 3 turn that
        // into packet 3, and the reader passes the head and packets 4 to 8 a second time. None of
        // them may be in the frame twice.
        source->absoluteLanding = [points](int64_t target) {
            int64_t landing = 0;
            for (int64_t p : points) {
                if (p * (int64_t)kPacket <= target) {
                    landing = p * (int64_t)kPacket;
                }
            }
            return landing;
        };
    }
    armSeekFrame(handle, kVideoPid, 0);
    Delivered d = readSeekFrame(handle);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(numbers(d), c.expected);
    // The count includes one-byte reads, so endless scanning over the same place would break the
    // limit as well.
    EXPECT_LT(source->reads, 1000) << "no loop over the damaged packet";

    Delivered next = read(handle);
    ASSERT_EQ(next.result, 0);
    EXPECT_EQ(numbers(next).front(), 14) << "normal play continues behind the frame";
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedPacketTest,
    ::testing::Values(DamageCase{"inside the frame", {9}, {}, {3, 4, 5, 6, 7, 8, 10, 11, 12, 13}},
                      DamageCase{"right behind the head", {4}, {}, {3, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
                      DamageCase{"before the head", {1}, {}, range(3, 13)},
                      DamageCase{"two in a row", {9, 10}, {}, {3, 4, 5, 6, 7, 8, 11, 12, 13}},
                      DamageCase{"two apart", {5, 9}, {}, {3, 4, 6, 7, 8, 10, 11, 12, 13}},
                      DamageCase{
                          "move lands on the head's entry point", {9}, {0, 3}, {3, 4, 5, 6, 7, 8, 10, 11, 12, 13}},
                      DamageCase{"move lands far back", {9}, {0}, {3, 4, 5, 6, 7, 8, 10, 11, 12, 13}},
                      DamageCase{"far back, two apart", {5, 9}, {0}, {3, 4, 6, 7, 8, 10, 11, 12, 13}}),
    [](const ::testing::TestParamInfo<DamageCase> &info) {
        // GoogleTest accepts only letters, digits and underscores here, so "two apart" becomes
        // "two_apart". The results must also differ from each other.
        std::string name = info.param.name;
        for (char &ch : name) {
            // The cast matters because isalnum is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST_F(ReaderTest, MoveBackIntoAByteSourceWhoseNumberingIsOff)
{
    // Until its first absolute move the byte source numbers its bytes 32
    // packets too low (as after a unit that the disc library dropped); the
    // move back then lands 32 packets earlier in the data than it says.
    std::vector<PacketShape> packets = concat({others(40), {head()}, others(9), {head()}, others(400)});
    // Packet 45 stands at position 13 in the source's numbering. The move back to position 12 then
    // reaches the real packet 12, and the reader has to pass 12 to 44 without repeating 40 to 44.
    packets[45].sync = 0x00;
    QO_HANDLE handle = ready(packets);
    source->dataShift = 32 * kPacket;
    // Position 8 plus the shift of 32 reads packet 40, the first head.
    armSeekFrame(handle, kVideoPid, 8 * kPacket);
    Delivered d = readSeekFrame(handle);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(numbers(d), (std::vector<int64_t>{40, 41, 42, 43, 44, 46, 47, 48, 49, 50}));
    Delivered next = read(handle);
    EXPECT_EQ(numbers(next).front(), 51);
}

TEST_F(ReaderTest, FailedTimeSeekAfterASuccessfulOneLeavesTheFirstStamp)
{
    QO_HANDLE handle = ready(std::vector<PacketShape>(800, PacketShape{kVideoPid}));
    armSeekFrame(handle, kVideoPid, 0);
    source->pos = 100 * kPacket;
    source->timeToPosition = [](int64_t) { return std::nullopt; };
    // The source refuses the time and stays at packet 100. The frame of the first seek is disarmed
    // all the same, since the read below is raw.
    EXPECT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 1000, QO_FORMAT_AVSEEK_FLAG_NORMAL), -1);

    Delivered raw = read(handle);
    ASSERT_EQ(raw.result, 0);
    EXPECT_EQ(raw.frame.eType, QO_FORMAT_DATA_RAW);
    EXPECT_EQ(raw.frame.s64Pts, kTarget) << "the pending time of the first seek";
    EXPECT_EQ(numbers(raw).front(), 100) << "from where the byte source stood";
    Delivered after = read(handle);
    ASSERT_EQ(after.result, 0);
    // The pending time stamps one raw chunk and is then used up.
    EXPECT_EQ(after.frame.s64Pts, 0);
}

TEST_F(ReaderTest, ClosingDemuxerRefusesReadsAndSeeks)
{
    QO_HANDLE handle = ready(concat({{head()}, others(5), {head()}, others(5)}));
    // Armed before closing, so the refusal is tested against a frame that would otherwise be
    // gathered.
    armSeekFrame(handle, kVideoPid, 0);
    ASSERT_EQ(demuxer().fmt_invoke(handle, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr), 0);
    // Twice, because the refusal has to last and not use itself up on the first read.
    for (int i = 0; i < 2; ++i) {
        QO_FORMAT_FRAME_S frame = hostFrame();
        EXPECT_EQ(demuxer().fmt_read(handle, &frame), -2);
        const QO_FORMAT_FRAME_S host = hostFrame();
        EXPECT_EQ(std::memcmp(&frame, &host, sizeof(frame)), 0) << "nothing written, nothing allocated";
    }
    EXPECT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 1000, QO_FORMAT_AVSEEK_FLAG_NORMAL), -1);
    EXPECT_EQ(demuxer().fmt_seek_pos(handle, 0, 0), -2);
    // The refusals come from the demuxer itself: neither a read nor a seek gets through to the
    // byte source.
    EXPECT_EQ(source->reads, 0);
    EXPECT_EQ(source->readSeeks, 0);
    EXPECT_TRUE(source->seeks.empty());
}

TEST_F(ReaderTest, ReadBeforeFindStreamDeliversNothing)
{
    source->data = makeStream(others(10));
    QO_HANDLE handle = 0;
    ASSERT_EQ(demuxer().fmt_open("bluray:/disc?playlist=1", &table, &handle), 0);
    openHandles.push_back(handle);
    QO_FORMAT_FRAME_S frame = hostFrame();
    int result = demuxer().fmt_read(handle, &frame);
    // Either code will do. What is pinned is that the read fails, hands out no buffer and leaves
    // the source alone.
    EXPECT_TRUE(result == -2 || result == -1) << result;
    EXPECT_EQ(frame.pu8Addr, nullptr);
    EXPECT_EQ(source->reads, 0);
}

TEST_F(ReaderTest, BadArgumentsAreReported)
{
    QO_HANDLE handle = ready(others(10));
    QO_FORMAT_FRAME_S frame = hostFrame();
    std::string out = printed([&] {
        EXPECT_EQ(demuxer().fmt_read(0, &frame), -1);
        EXPECT_EQ(demuxer().fmt_read(handle, nullptr), -1);
        EXPECT_EQ(demuxer().fmt_free(0, &frame), -1);
        EXPECT_EQ(demuxer().fmt_free(handle, nullptr), -1);
    });
    // The record also went to fmt_free with a zero handle. A refused free must not zero it as a
    // successful one does.
    const QO_FORMAT_FRAME_S host = hostFrame();
    EXPECT_EQ(std::memcmp(&frame, &host, sizeof(frame)), 0);
    // The search text ends at the colon, so what the log prints behind the method's name is left
    // open here.
    EXPECT_NE(out.find("[svr_bluraydec:BLURAY_DEMUXER_Read:"), std::string::npos) << out;
    EXPECT_NE(out.find("[svr_bluraydec:BLURAY_DEMUXER_Free:"), std::string::npos) << out;
    EXPECT_NE(out.find("invalid param, ret 0xffffffff"), std::string::npos) << out;
    EXPECT_EQ(source->reads, 0);
}

TEST_F(ReaderTest, FreeReleasesAndZeroesAndMayBeRepeated)
{
    // 1000 packets are 192000 bytes, enough for the three reads of this test: two full chunks and
    // one of 44544 bytes.
    QO_HANDLE handle = ready(others(1000));
    QO_FORMAT_FRAME_S frame = hostFrame();
    ASSERT_EQ(demuxer().fmt_read(handle, &frame), 0);
    ASSERT_NE(frame.pu8Addr, nullptr);
    QO_FORMAT_FRAME_S zero;
    std::memset(&zero, 0, sizeof(zero));
    // The second round passes the record that the first one zeroed, and a record without a buffer
    // must be accepted.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(demuxer().fmt_free(handle, &frame), 0);
        EXPECT_EQ(std::memcmp(&frame, &zero, sizeof(frame)), 0);
    }
    // Several delivered frames may be held at once, each with its own buffer.
    QO_FORMAT_FRAME_S a = hostFrame(), b = hostFrame();
    ASSERT_EQ(demuxer().fmt_read(handle, &a), 0);
    ASSERT_EQ(demuxer().fmt_read(handle, &b), 0);
    EXPECT_NE(a.pu8Addr, b.pu8Addr);
    // The two chunks begin at packets 384 and 768, so the second read did not overwrite the first
    // one's bytes.
    EXPECT_NE(packetNumber(a.pu8Addr), packetNumber(b.pu8Addr));
    EXPECT_EQ(demuxer().fmt_free(handle, &a), 0);
    EXPECT_EQ(demuxer().fmt_free(handle, &b), 0);
}

} // namespace
} // namespace demuxer_test
