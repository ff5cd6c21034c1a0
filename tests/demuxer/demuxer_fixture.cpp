// SPDX-License-Identifier: LGPL-2.1-or-later
#include "demuxer_fixture.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "diagnostics.h"

namespace demuxer_test {

// Builds the surroundings of a demuxer test and checks at the end that nothing was left open.
// SetUp resets the doubles, makes the byte source and installs the scripted disc; openReady notes
// its handle in openHandles, and TearDown closes whatever is still there before it reads the
// disc's ledger.
scripted::Title demuxerTitle()
{
    scripted::Title t;
    t.playlist = 1;
    t.durationTicks = 2 * 3600 * kTicksPerSecond;
    t.programmes = {{stream(kVideoPid, 0x1B, 6, 1)}};
    return t;
}

// Without a fixed threshold glibc raises it when a mapped block is freed, and later lists would
// drop out of mappedHeapBytes.
void DemuxerTest::SetUpTestSuite()
{
    // Fixed, so that large blocks are always mapped and their release shows.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    qo_test::plugin();
}

void DemuxerTest::SetUp()
{
    bd_double::reset();
    source = std::make_unique<ScriptedSource>();
    table = source->table();
    installDisc();
}

void DemuxerTest::TearDown()
{
    for (QO_HANDLE handle : openHandles) {
        demuxer().fmt_close(handle);
    }
    openHandles.clear();
    EXPECT_EQ(disc.ledger().discsOpen(), 0) << "a disc left open";
    EXPECT_EQ(disc.ledger().titleInfosOut(), 0) << "title information not released";
    EXPECT_TRUE(disc.ledger().problems().empty()) << disc.ledger().problems().front();
    // Comes before the source is destroyed, because the titleSize hook reads source->data.
    bd_double::reset();
    source.reset();
}

void DemuxerTest::installDisc()
{
    disc.install();
    // The catalogue reports the size of the test's byte source unless told.
    bd_double::Hooks &h = bd_double::hooks();
    // The disc's own hook is copied into the capture before it is replaced, so the lambda calls
    // that one and not itself.
    h.titleSize = [this, modelled = h.titleSize](BLURAY *bd) {
        uint64_t size = modelled(bd);
        return size != 0 ? size : static_cast<uint64_t>(source->data.size());
    };
}

void DemuxerTest::resetDisc()
{
    disc.title() = demuxerTitle();
    disc.faults().clear();
}

QO_HANDLE DemuxerTest::openReady(const std::string &url)
{
    QO_HANDLE handle = 0;
    EXPECT_EQ(demuxer().fmt_open(url.c_str(), &table, &handle), 0);
    EXPECT_NE(handle, 0u);
    if (handle == 0) {
        return 0;
    }
    // Noted before find-stream runs, so a failure there still gets the handle closed.
    openHandles.push_back(handle);
    EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), 0);
    return handle;
}

QO_FORMAT_FILE_INFO_S DemuxerTest::info(QO_HANDLE handle)
{
    QO_FORMAT_FILE_INFO_S result;
    // Filled with marks, so a member that get-info leaves unwritten shows in comparisons.
    std::memset(&result, 0xA5, sizeof(result));
    EXPECT_EQ(demuxer().fmt_getinfo(handle, &result), 0);
    return result;
}

void DemuxerTest::closeHandle(QO_HANDLE &handle)
{
    EXPECT_EQ(demuxer().fmt_close(handle), 0);
    // Taken off the list so that TearDown does not close it a second time.
    openHandles.erase(std::remove(openHandles.begin(), openHandles.end(), handle), openHandles.end());
    handle = 0;
}

std::string DemuxerTest::printed(const std::function<void()> &fn)
{
    return qo_test::diagnosticsOf(fn);
}

QO_FORMAT_FRAME_S hostFrame()
{
    QO_FORMAT_FRAME_S frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.eType = QO_FORMAT_DATA_BUTT;
    frame.s32StreamIndex = 12345;
    frame.u32Len = 777;
    // Only a mark, never to be dereferenced.
    frame.pu8FrameHeader = reinterpret_cast<QO_U8 *>(0x1000);
    frame.u32FrameHeaderLen = 11;
    frame.s64Pts = -5;
    frame.s64Pos = 0x123456789LL;
    frame.u32Duration = 99;
    frame.u32UserData = 0xCAFE;
    return frame;
}

size_t mappedHeapBytes()
{
    return mallinfo2().hblkhd;
}

} // namespace demuxer_test
