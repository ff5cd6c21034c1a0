// SPDX-License-Identifier: LGPL-2.1-or-later
// Allocation failure: every allocation that open, find-stream, read and seek
// reach is made to fail in turn. Each failure gives the operation's documented
// result, leaves no block of the plug-in behind, and the same call succeeds
// once allocation works again. The disc library is the scripted in-memory
// disc, so only the plug-in's own allocations are counted (alloc_fault.h).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "bdmv_units.h"
#include "alloc_fault.h"
#include "bd_double.h"
#include "loaded_plugin.h"
#include "scripted_disc.h"

namespace {

using qo_test::demuxer;
using qo_test::hostProtocol;
using qo_test::protocol;

constexpr long kMostPoints = 64; // far more than any operation reaches
constexpr QO_U32 kChunk = 0x12000;
const char *const kLocators[] = {"bluray:/scripted/disc?", "bluray:/scripted/disc?playlist=1"};

class AllocFailureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qo_test::plugin();
        ASSERT_TRUE(alloc_fault::watchLibrary("libbluraydemuxer"));
    }
    void SetUp() override
    {
        bd_double::reset();
        disc.install();
        disc.onHandOver = alloc_fault::adopt;
        ASSERT_EQ(alloc_fault::live(), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(alloc_fault::live(), 0) << "plug-in blocks left behind";
        EXPECT_EQ(disc.ledger().discsOpen(), 0);
        EXPECT_EQ(disc.ledger().titleInfosOut(), 0);
        EXPECT_TRUE(disc.ledger().problems().empty()) << disc.ledger().problems().front();
        EXPECT_FALSE(alloc_fault::overflowed());
        bd_double::reset();
    }

    // Runs attempt(n) for n = 1, 2, ... until the n-th allocation is no
    // longer reached; attempt returns whether its fault was hit. Returns the
    // number of allocation points tried.
    static long everyFaultPoint(const std::function<bool(long)> &attempt)
    {
        long n = 1;
        while (n <= kMostPoints && attempt(n)) {
            ++n;
        }
        EXPECT_LE(n, kMostPoints) << "an operation that never stops allocating";
        return n - 1;
    }

    // fmt_read with the n-th allocation failing. When the fault was hit the
    // read must have failed cleanly (-1, no buffer, nothing left allocated)
    // and is made again with allocation working; result is the last read's.
    static bool readThroughFault(QO_HANDLE h, long n, long liveBefore, QO_FORMAT_FRAME_S &frame, QO_S32 &result)
    {
        alloc_fault::openWindow(n);
        result = demuxer().fmt_read(h, &frame);
        alloc_fault::closeWindow();
        bool hit = alloc_fault::failedInWindow() > 0;
        if (hit) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(frame.pu8Addr, nullptr);
            EXPECT_EQ(alloc_fault::live(), liveBefore);
            result = demuxer().fmt_read(h, &frame);
        }
        return hit;
    }

    QO_HANDLE openDemuxer(const char *locator)
    {
        QO_HANDLE h = 0;
        EXPECT_EQ(demuxer().fmt_open(locator, hostProtocol(), &h), 0);
        return h;
    }

    QO_HANDLE readyDemuxer(const char *locator)
    {
        QO_HANDLE h = openDemuxer(locator);
        EXPECT_EQ(demuxer().fmt_find_stream(h, nullptr), 0);
        return h;
    }

    scripted::ScriptedDisc disc{scripted::featureTitle()};
};

TEST_F(AllocFailureTest, DemuxerOpen)
{
    long points = everyFaultPoint([&](long n) {
        QO_HANDLE h = 0;
        alloc_fault::openWindow(n);
        QO_S32 result = demuxer().fmt_open(kLocators[0], hostProtocol(), &h);
        alloc_fault::closeWindow();
        bool hit = alloc_fault::failedInWindow() > 0;
        if (hit) {
            EXPECT_EQ(result, -1) << "allocation " << n;
            EXPECT_EQ(h, QO_HANDLE{0}) << "a handle stored by a failed open";
            EXPECT_EQ(alloc_fault::live(), 0);
            result = demuxer().fmt_open(kLocators[0], hostProtocol(), &h);
        }
        EXPECT_EQ(result, 0) << "allocation " << n;
        EXPECT_EQ(demuxer().fmt_close(h), 0);
        return hit;
    });
    // The handle record is the open's only allocation.
    EXPECT_EQ(points, 1);
    RecordProperty("points", static_cast<int>(points));
}

TEST_F(AllocFailureTest, ByteSourceOpen)
{
    long points = everyFaultPoint([&](long n) {
        QO_HANDLE h = 0;
        alloc_fault::openWindow(n);
        QO_S32 result = protocol().url_open(kLocators[1], QO_FORMAT_URL_OPEN_RDONLY, &h);
        alloc_fault::closeWindow();
        bool hit = alloc_fault::failedInWindow() > 0;
        if (hit) {
            EXPECT_EQ(result, -1) << "allocation " << n;
            EXPECT_EQ(h, QO_HANDLE{0});
            EXPECT_EQ(alloc_fault::live(), 0) << "allocation " << n;
            EXPECT_EQ(disc.ledger().discsOpen(), 0) << "allocation " << n;
            EXPECT_EQ(disc.ledger().titleInfosOut(), 0) << "allocation " << n;
            result = protocol().url_open(kLocators[1], QO_FORMAT_URL_OPEN_RDONLY, &h);
        }
        EXPECT_EQ(result, 0) << "allocation " << n;
        EXPECT_EQ(protocol().url_close(h), 0);
        return hit;
    });
    // Handle record, disc record, the locator parse's working copy.
    EXPECT_EQ(points, 3);
    RecordProperty("points", static_cast<int>(points));
}

TEST_F(AllocFailureTest, FindStream)
{
    long total = 0;
    for (const char *locator : kLocators) {
        SCOPED_TRACE(locator);
        long points = everyFaultPoint([&](long n) {
            QO_HANDLE h = openDemuxer(locator);
            long before = alloc_fault::live();
            alloc_fault::openWindow(n);
            QO_S32 result = demuxer().fmt_find_stream(h, nullptr);
            alloc_fault::closeWindow();
            bool hit = alloc_fault::failedInWindow() > 0;
            if (hit) {
                EXPECT_EQ(result, -1) << "allocation " << n;
                EXPECT_EQ(alloc_fault::live(), before) << "allocation " << n << ": blocks kept by a failed find-stream";
                EXPECT_EQ(disc.ledger().discsOpen(), 0) << "allocation " << n;
                EXPECT_EQ(disc.ledger().titleInfosOut(), 0) << "allocation " << n;
                result = demuxer().fmt_find_stream(h, nullptr);
            }
            EXPECT_EQ(result, 0) << "allocation " << n;
            QO_FORMAT_FILE_INFO_S info{};
            EXPECT_EQ(demuxer().fmt_getinfo(h, &info), 0);
            EXPECT_EQ(info.u32ProgramNum, 1u) << "allocation " << n;
            EXPECT_EQ(info.astProgramInfo[0].stVidStream.s32StreamIndex, scripted::kVideoPid);
            EXPECT_EQ(demuxer().fmt_close(h), 0);
            return hit;
        });
        // Disc record; byte source: handle, disc record, parse copy; the
        // demuxer's parse copy; the catalogue's programme array.
        EXPECT_EQ(points, 6);
        total += points;
    }
    RecordProperty("points", static_cast<int>(total));
}

TEST_F(AllocFailureTest, RawRead)
{
    QO_HANDLE h = readyDemuxer(kLocators[0]);
    long before = alloc_fault::live();
    uint64_t position = 0;
    long points = everyFaultPoint([&](long n) {
        QO_FORMAT_FRAME_S frame{};
        QO_S32 result = 0;
        bool hit = readThroughFault(h, n, before, frame, result);
        // A failed read consumed nothing: the retry delivers the same bytes.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(frame.eType, QO_FORMAT_DATA_RAW);
        EXPECT_EQ(frame.u32Len, kChunk);
        EXPECT_TRUE(frame.pu8Addr && disc.title().matches(position, frame.pu8Addr, frame.u32Len))
            << "chunk at " << position;
        position += frame.u32Len;
        EXPECT_EQ(demuxer().fmt_free(h, &frame), 0);
        return hit;
    });
    EXPECT_EQ(points, 1); // the chunk's buffer
    EXPECT_EQ(demuxer().fmt_close(h), 0);
    RecordProperty("points", static_cast<int>(points));
}

TEST_F(AllocFailureTest, SeekFrameRead)
{
    QO_HANDLE h = readyDemuxer(kLocators[0]);
    long before = alloc_fault::live();
    constexpr QO_S64 kTargetMs = 10000;
    // Where the scripted disc's time seek lands: the video PES start at or
    // before the packet of that time.
    const auto &layout = disc.title();
    uint64_t packet = kTargetMs * bdmv::kTicksPerMs * (layout.size / scripted::kPacketSize) / layout.durationTicks;
    uint64_t head = (packet - packet % scripted::kHeadEvery) * scripted::kPacketSize;

    long points = everyFaultPoint([&](long n) {
        EXPECT_EQ(demuxer().fmt_seek_pts(h, scripted::kVideoPid, kTargetMs, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
        QO_FORMAT_FRAME_S frame{};
        QO_S32 result = 0;
        // After a failed read the seek frame stays armed for the retry.
        bool hit = readThroughFault(h, n, before, frame, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(frame.eType, QO_FORMAT_DATA_VID);
        EXPECT_EQ(frame.s64Pts, kTargetMs);
        EXPECT_EQ(frame.s32StreamIndex, scripted::kVideoPid);
        // Head, fifteen packets, next head.
        EXPECT_EQ(frame.u32Len, (scripted::kHeadEvery + 1) * scripted::kPacketSize);
        EXPECT_TRUE(frame.pu8Addr && disc.title().matches(head, frame.pu8Addr, frame.u32Len));
        EXPECT_EQ(demuxer().fmt_free(h, &frame), 0);
        return hit;
    });
    EXPECT_EQ(points, 1); // the seek frame's buffer
    EXPECT_EQ(demuxer().fmt_close(h), 0);
    RecordProperty("points", static_cast<int>(points));
}

TEST_F(AllocFailureTest, SeeksAndCloseAllocateNothing)
{
    QO_HANDLE h = readyDemuxer(kLocators[0]);
    alloc_fault::openWindow(1, true);
    EXPECT_EQ(demuxer().fmt_seek_pts(h, scripted::kVideoPid, 20000, QO_FORMAT_AVSEEK_FLAG_BACKWARD), 0);
    EXPECT_EQ(demuxer().fmt_seek_pos(h, 2 * kChunk, 0), QO_S64{2 * kChunk});
    EXPECT_EQ(demuxer().fmt_seek_pos(h, 0, 1), QO_S64{2 * kChunk});
    EXPECT_EQ(demuxer().fmt_invoke(h, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr), 0);
    EXPECT_EQ(demuxer().fmt_close(h), 0);
    EXPECT_EQ(alloc_fault::closeWindow(), 0) << "seeks, invoke or close allocated";
}

TEST_F(AllocFailureTest, ReadsFailWhileMemoryIsGoneThenResume)
{
    // Memory runs out in mid-play and comes back: no read in between
    // consumes data or leaks, and playback resumes where it stopped.
    QO_HANDLE h = readyDemuxer(kLocators[1]);
    QO_FORMAT_FRAME_S frame{};
    ASSERT_EQ(demuxer().fmt_read(h, &frame), 0);
    uint64_t position = frame.u32Len;
    demuxer().fmt_free(h, &frame);
    long before = alloc_fault::live();

    alloc_fault::openWindow(1, true);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(demuxer().fmt_read(h, &frame), -1);
        EXPECT_EQ(frame.pu8Addr, nullptr);
    }
    alloc_fault::closeWindow();
    EXPECT_EQ(alloc_fault::failedInWindow(), 5);
    EXPECT_EQ(alloc_fault::live(), before);

    ASSERT_EQ(demuxer().fmt_read(h, &frame), 0);
    EXPECT_TRUE(disc.title().matches(position, frame.pu8Addr, frame.u32Len));
    demuxer().fmt_free(h, &frame);
    EXPECT_EQ(demuxer().fmt_close(h), 0);
}

} // namespace
