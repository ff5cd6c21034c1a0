#include "demuxer_fixture.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace demuxer_test {

BLURAY_STREAM_INFO_S stream(uint16_t pid, uint8_t codingType, uint8_t format, uint8_t rate, const char *lang)
{
    BLURAY_STREAM_INFO_S s{};
    s.pid = pid;
    s.coding_type = codingType;
    s.format = format;
    s.rate = rate;
    std::memcpy(s.lang, lang, std::min(sizeof(s.lang), std::strlen(lang) + 1));
    return s;
}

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
    bd_double::reset();
    source.reset();
}

void DemuxerTest::installDisc()
{
    bd_double::Hooks &h = bd_double::hooks();
    h.open = [this](const char *, const char *) { return disc.opens ? bd_double::fakeDisc() : nullptr; };
    h.getTitles = [](BLURAY *, uint8_t, uint32_t) { return uint32_t{1}; };
    h.titleInfo = [this](BLURAY *, uint32_t, unsigned) {
        auto *info = static_cast<BLURAY_TITLE_INFO *>(std::calloc(1, sizeof(BLURAY_TITLE_INFO)));
        info->playlist = disc.playlist;
        info->duration = disc.durationTicks;
        return info;
    };
    h.freeTitleInfo = [](BLURAY_TITLE_INFO *info) { std::free(info); };
    h.selectPlaylist = [this](BLURAY *, uint32_t) { return disc.selectResult; };
    h.selectAngle = [](BLURAY *, unsigned) { return 1; };
    h.titleSize = [this](BLURAY *) {
        return disc.titleSize != 0 ? disc.titleSize : static_cast<uint64_t>(source->data.size());
    };
    h.getProgramNum = [this](BLURAY *, int32_t *count) {
        *count = disc.programCount;
        return disc.programNumResult;
    };
    h.getInfoClpi = [this](BLURAY *, BLURAY_PROGRAMME_INFO_S *programmes) {
        size_t room = static_cast<size_t>(std::clamp(disc.programCount, 0, 5));
        receivedProgrammes.assign(programmes, programmes + room);
        for (size_t i = 0; i < room && i < disc.programmes.size(); ++i) {
            const auto &streams = disc.programmes[i];
            programmes[i].streamNum = static_cast<int32_t>(streams.size());
            programmes[i].streaminfos = static_cast<BLURAY_STREAM_INFO_S *>(
                std::malloc(std::max<size_t>(1, streams.size()) * sizeof(BLURAY_STREAM_INFO_S)));
            std::copy(streams.begin(), streams.end(), programmes[i].streaminfos);
        }
        return disc.infoResult;
    };
}

QO_HANDLE DemuxerTest::openReady(const std::string &url)
{
    QO_HANDLE handle = 0;
    EXPECT_EQ(demuxer().fmt_open(url.c_str(), &table, &handle), 0);
    EXPECT_NE(handle, 0u);
    if (handle == 0) {
        return 0;
    }
    openHandles.push_back(handle);
    EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), 0);
    return handle;
}

QO_FORMAT_FILE_INFO_S DemuxerTest::info(QO_HANDLE handle)
{
    QO_FORMAT_FILE_INFO_S result;
    std::memset(&result, 0xA5, sizeof(result));
    EXPECT_EQ(demuxer().fmt_getinfo(handle, &result), 0);
    return result;
}

void DemuxerTest::closeHandle(QO_HANDLE &handle)
{
    EXPECT_EQ(demuxer().fmt_close(handle), 0);
    openHandles.erase(std::remove(openHandles.begin(), openHandles.end(), handle), openHandles.end());
    handle = 0;
}

std::string DemuxerTest::printed(const std::function<void()> &fn)
{
    auto enable = qo_test::exported<void (*)(QO_BOOL)>("PLAYER_DBG_Enable");
    if (enable == nullptr) {
        return {};
    }
    ::testing::internal::CaptureStdout();
    enable(QO_TRUE);
    fn();
    enable(QO_FALSE);
    return ::testing::internal::GetCapturedStdout();
}

QO_FORMAT_FRAME_S hostFrame()
{
    QO_FORMAT_FRAME_S frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.eType = QO_FORMAT_DATA_BUTT;
    frame.s32StreamIndex = 12345;
    frame.u32Len = 777;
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
