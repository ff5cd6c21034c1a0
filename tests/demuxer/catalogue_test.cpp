// SPDX-License-Identifier: LGPL-2.1-or-later
// The stream catalogue, reached as the host reaches it: find-stream builds it
// from the programme lists that the scripted disc library hands over, and
// get-info shows it. The coding maps are also called by their exported names.
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "catalogue_rows.h"
#include "demuxer_fixture.h"

namespace demuxer_test {
namespace {

using CatalogueTest = DemuxerTest;

// Checks how find-stream turns the scripted programme lists into the catalogue that get-info
// reports: the limits on programmes and streams, the choice of the video stream, the AC-3 cores
// added for TrueHD, the VC-1 extradata and the release of the lists. These constants are the
// coding types handed to stream(). A test changes disc.title() or arms a fault before it opens,
// because openReady runs open and find-stream in one go. The last test needs no handle and calls
// the exported maps directly.
constexpr uint8_t kMpeg2 = 0x02, kH264 = 0x1B, kVc1 = 0xEA;
constexpr uint8_t kLpcm = 0x80, kAc3 = 0x81, kTrueHd = 0x83;
constexpr uint8_t kPg = 0x90, kIg = 0x91, kText = 0x92;

using namespace catalogue_rows;

TEST_F(CatalogueTest, ProgrammeCountIsClampedToFive)
{
    disc.title().programmeCount = 7;
    // Seven lists are really there, so a result of 5 comes from the clamp and not from a lack of
    // programmes.
    disc.title().programmes.assign(7, {stream(kVideoPid, kH264, 6, 1)});
    QO_HANDLE handle = openReady();
    ASSERT_EQ(disc.receivedProgrammes.size(), 5u);
    // The records as the disc library received them: zero count and null list, so no stale pointer
    // is handed in.
    for (const BLURAY_PROGRAMME_INFO_S &p : disc.receivedProgrammes) {
        EXPECT_EQ(p.streamNum, 0);
        EXPECT_EQ(p.streaminfos, nullptr);
    }
    QO_FORMAT_FILE_INFO_S got = info(handle);
    EXPECT_EQ(got.u32ProgramNum, 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got.astProgramInfo[i].stVidStream.s32StreamIndex, kVideoPid) << i;
    }
}

TEST_F(CatalogueTest, NoProgrammeFailsFindStream)
{
    struct Case {
        const char *name;
        int32_t count;
        bool failing; // the command answers -1 (with the count written)
    };
    // The failing command still reports 2, a usable count, so that case can only be caught by
    // looking at the command's result.
    const Case cases[] = {{"count 0", 0, false}, {"negative count", -3, false}, {"command fails", 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        disc.title().programmeCount = c.count;
        if (c.failing) {
            disc.faults().failCallOf("_bluray_getprogramnum", scripted::Failure::Negative);
        }
        // openReady is no use here, as it expects find-stream to succeed. The handle is noted at
        // once so that TearDown closes it if an assertion ends the test.
        QO_HANDLE handle = 0;
        ASSERT_EQ(demuxer().fmt_open("bluray:/disc?playlist=1", &table, &handle), 0);
        openHandles.push_back(handle);
        EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), -1);
        // Stays 0 even where the command wrote 2 before it failed.
        EXPECT_EQ(info(handle).u32ProgramNum, 0u);
        EXPECT_EQ(bd_double::calls("_bluray_getinfo_clpi"), 0);
        // The handle is closed while the scripted disc still answers; only then are the doubles
        // reset and the disc installed again for the next case.
        closeHandle(handle);
        bd_double::reset();
        disc.faults().clear();
        installDisc();
    }
}

TEST_F(CatalogueTest, FirstVideoStreamOfEachProgrammeIsListed)
{
    disc.title().programmeCount = 3;
    // The second video stream differs from the first in rate or size, so a wrong pick shows: in
    // programme 0 it would give 25.0 instead of 23.976, in programme 2 1280x720 instead of
    // 640x480.
    disc.title().programmes = {
        {stream(0x101, kH264, 6, 1), stream(0x102, kH264, 4, 3)},
        {stream(0x1100, kAc3, 3, 1, "eng")},
        {stream(0x201, kVc1, 1, 4), stream(0x202, kMpeg2, 5, 7)},
    };
    QO_FORMAT_FILE_INFO_S got = info(openReady());
    const VideoRow rows[] = {
        {0x101, QO_UNF_VCODEC_TYPE_H264, 1920, 1080, 23, 976},
        {-1, QO_UNF_VCODEC_TYPE_BUTT, 0, 0, 0, 0},         // no video
        {0x201, QO_UNF_VCODEC_TYPE_VC1, 640, 480, 29, 97}, // VC-1 outside programme 0: no attributes
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectEntry(got.astProgramInfo[i].stVidStream, rows[i]);
    }
}

TEST_F(CatalogueTest, Vc1InTheFirstProgrammeCarriesItsAttributesAsExtradata)
{
    disc.title().programmes = {{stream(0x1011, kVc1, 6, 3)}};
    QO_HANDLE handle = openReady();
    QO_FORMAT_FILE_INFO_S got = info(handle);
    const QO_FORMAT_VID_INFO_S &video = got.astProgramInfo[0].stVidStream;
    EXPECT_EQ(video.u32Format, (QO_U32)QO_UNF_VCODEC_TYPE_VC1);
    // Must hold before the copy below, which reads two 4-byte words.
    ASSERT_EQ(video.u32ExtradataSize, 8u);
    // The pointer refers into the demuxer's handle, valid until close.
    EXPECT_EQ(video.pu8Extradata, reinterpret_cast<const QO_U8 *>(&member(handle).stVPri));
    QO_U32 words[2];
    std::memcpy(words, video.pu8Extradata, sizeof(words));
    EXPECT_EQ(words[0], 1u) << "bAdvancedProfile";
    EXPECT_EQ(words[1], 8u) << "u32CodecVersion";
}

// The attributes live once in the handle, not per programme, so both the handle's member and the
// two video entries are checked.
TEST_F(CatalogueTest, Vc1OnlyInTheSecondProgrammeLeavesTheAttributesZero)
{
    disc.title().programmeCount = 2;
    disc.title().programmes = {{stream(0x1011, kH264, 6, 1)}, {stream(0x1012, kVc1, 6, 3)}};
    QO_HANDLE handle = openReady();
    const BLURAY_DEMUXER_MEMBER_S &m = member(handle);
    EXPECT_EQ(m.stVPri.stVC1Attr.bAdvancedProfile, QO_FALSE);
    EXPECT_EQ(m.stVPri.stVC1Attr.u32CodecVersion, 0u);
    QO_FORMAT_FILE_INFO_S got = info(handle);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(got.astProgramInfo[i].stVidStream.pu8Extradata, nullptr) << i;
        EXPECT_EQ(got.astProgramInfo[i].stVidStream.u32ExtradataSize, 0u) << i;
    }
}

TEST_F(CatalogueTest, TrueHdGetsAnAc3CoreBehindTheListedAudio)
{
    // The highest PID is 0x140, from the skipped IG stream, so the core gets 0x141. It goes behind
    // the last listed audio stream, not next to its TrueHD stream.
    disc.title().programmes = {{
        stream(0x101, kH264, 6, 1), stream(0x110, kTrueHd, 6, 4, "eng"), stream(0x111, kAc3, 3, 1, "fra"),
        stream(0x120, kPg, 0, 0, "deu"), stream(0x140, kIg, 0, 0, "ita"), // skipped, but raises MaxPID
    }};
    QO_FORMAT_FILE_INFO_S got = info(openReady());
    expectProgramme(got.astProgramInfo[0], {{0x101, QO_UNF_VCODEC_TYPE_H264, 1920, 1080, 23, 976},
                                            {{0x110, FORMAT_TRUEHD, "eng", 96000, 6, 0x141},
                                             {0x111, FORMAT_AC3, "fra", 48000, 2, -1},
                                             // the core: a copy of the TrueHD entry
                                             {0x141, FORMAT_AC3, "eng", 96000, 6, -1}},
                                            {{0x120, QO_FORMAT_SUBTITLE_DATA_HDMV_PGS, "deu"}}});
}

// Programme 0 peaks at 0x1300, the LPCM stream, so its two TrueHD streams get cores 0x1301 and
// 0x1302 in list order, at indexes 3 and 4 behind the three listed streams.
TEST_F(CatalogueTest, CoreIdsCountUpFromEachProgrammesOwnMaxPid)
{
    disc.title().programmeCount = 2;
    disc.title().programmes = {
        {stream(0x1100, kTrueHd, 6, 1), stream(0x1300, kLpcm, 1, 1), stream(0x1101, kTrueHd, 3, 5),
         stream(0x1011, kH264, 6, 1)},
        {stream(0x1105, kTrueHd, 6, 1)},
    };
    QO_FORMAT_FILE_INFO_S got = info(openReady());
    const QO_FORMAT_PROGRAM_INFO_S &p0 = got.astProgramInfo[0];
    ASSERT_EQ(p0.u32AudStreamNum, 5u);
    EXPECT_EQ(p0.astAudStream[0].s32SubStreamID, 0x1301);
    EXPECT_EQ(p0.astAudStream[1].u32Format, (QO_U32)FORMAT_PCM_BLURAY);
    EXPECT_EQ(p0.astAudStream[2].s32SubStreamID, 0x1302);
    EXPECT_EQ(p0.astAudStream[3].s32StreamIndex, 0x1301);
    EXPECT_EQ(p0.astAudStream[3].u16Channels, 6);
    EXPECT_EQ(p0.astAudStream[4].s32StreamIndex, 0x1302);
    // The second core takes over the values of its own TrueHD stream: channel code 3 gives 2
    // channels, rate code 5 gives 192000 Hz.
    EXPECT_EQ(p0.astAudStream[4].u16Channels, 2);
    EXPECT_EQ(p0.astAudStream[4].u32SampleRate, 192000u);

    // Counting starts afresh here: the maximum is 0x1105, so the core is 0x1106 and does not go on
    // from programme 0's 0x1302.
    const QO_FORMAT_PROGRAM_INFO_S &p1 = got.astProgramInfo[1];
    ASSERT_EQ(p1.u32AudStreamNum, 2u);
    EXPECT_EQ(p1.astAudStream[0].s32SubStreamID, 0x1106);
    EXPECT_EQ(p1.astAudStream[1].s32StreamIndex, 0x1106);
}

TEST_F(CatalogueTest, AtMost32AudioAnd32SubtitleStreams)
{
    std::vector<BLURAY_STREAM_INFO_S> streams;
    // Audio and subtitles alternate, 40 of each, so each list must fill up without cutting the
    // other short. The kept entries are the first 32 in order, audio PIDs 0x1100 to 0x111F.
    for (uint16_t i = 0; i < 40; ++i) {
        streams.push_back(stream(static_cast<uint16_t>(0x1100 + i), i % 2 == 0 ? kTrueHd : kAc3, 6, 1, "eng"));
        streams.push_back(stream(static_cast<uint16_t>(0x1200 + i), i % 2 == 0 ? kPg : kText, 0, 0, "jpn"));
    }
    disc.title().programmes = {streams};
    QO_FORMAT_FILE_INFO_S got = info(openReady());
    const QO_FORMAT_PROGRAM_INFO_S &p = got.astProgramInfo[0];
    ASSERT_EQ(p.u32AudStreamNum, 32u);
    ASSERT_EQ(p.u32SubTitleNum, 32u);
    for (QO_U32 i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.astAudStream[i].s32StreamIndex, 0x1100 + (int)i);
        // Even indexes are TrueHD, yet listed streams have filled all 32 places, so no core is
        // added and the id must not point to one.
        EXPECT_EQ(p.astAudStream[i].s32SubStreamID, -1) << "no room for a core";
        EXPECT_EQ(p.astSubTitle[i].s32StreamIndex, 0x1200 + (int)i);
        EXPECT_EQ(p.astSubTitle[i].eSubtitileType,
                  i % 2 == 0 ? QO_FORMAT_SUBTITLE_DATA_HDMV_PGS : QO_FORMAT_SUBTITLE_DATA_TEXT);
    }
}

TEST_F(CatalogueTest, ProgrammeWithoutKnownStreamsIsStillCounted)
{
    disc.title().programmeCount = 2;
    // The first programme holds only types the catalogue does not list, the second holds no stream
    // at all; both must come out alike.
    disc.title().programmes = {{stream(0x1011, 0x01 /* MPEG-1 video */), stream(0x1400, kIg)}, {}};
    QO_FORMAT_FILE_INFO_S got = info(openReady());
    EXPECT_EQ(got.u32ProgramNum, 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.astProgramInfo[i].stVidStream.s32StreamIndex, -1);
        // 17 is what the video map gives for a code it does not know.
        EXPECT_EQ(got.astProgramInfo[i].stVidStream.u32Format, 17u);
        EXPECT_EQ(got.astProgramInfo[i].u32AudStreamNum, 0u);
        EXPECT_EQ(got.astProgramInfo[i].u32SubTitleNum, 0u);
    }
}

TEST_F(CatalogueTest, StreamListsAreReleasedOnSuccessAndOnAFailingInfoCommand)
{
    // Lists large enough to live in their own mapped blocks.
    const size_t big = 20000;
    // Filler of skipped IG streams makes the lists big while the catalogue has just one video
    // stream to list.
    std::vector<BLURAY_STREAM_INFO_S> many(big, stream(0x1400, kIg));
    many[0] = stream(0x1011, kH264, 6, 1);
    // The success run comes first, since the fault armed for -1 is not cleared inside the loop.
    for (int infoResult : {0, -1}) {
        SCOPED_TRACE(infoResult);
        disc.title().programmeCount = 2;
        if (infoResult != 0) {
            // Every list handed over, then the failure.
            disc.faults().failCallOf("_bluray_getinfo_clpi", scripted::Failure::Filled);
        }
        disc.title().programmes = {many, many};
        // Taken after the title has its copies of the lists, because those are large blocks too
        // and would otherwise count as a leak.
        const size_t before = mappedHeapBytes();
        QO_HANDLE handle = 0;
        ASSERT_EQ(demuxer().fmt_open("bluray:/disc?playlist=1", &table, &handle), 0);
        openHandles.push_back(handle);
        EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), infoResult == 0 ? 0 : -1);
        ASSERT_EQ(disc.receivedProgrammes.size(), 2u);
        // The handle is still open here, so the lists must have been freed by find-stream itself
        // and not by the close.
        EXPECT_EQ(mappedHeapBytes(), before) << "both lists were freed";
        if (infoResult != 0) {
            // u32ProgramNum is already written; the programme records are not.
            QO_FORMAT_FILE_INFO_S got = info(handle);
            EXPECT_EQ(got.u32ProgramNum, 2u);
            // 0 is left from the zero-filled handle; a written record without video would hold -1.
            EXPECT_EQ(got.astProgramInfo[0].stVidStream.s32StreamIndex, 0);
        }
        closeHandle(handle);
    }
}

// The maps, called by their exported names: every code against the table.
TEST_F(CatalogueTest, CodingMapsCoverEveryCode)
{
    auto videoId = qo_test::exported<int (*)(QO_U8, QO_U32 *)>("BlurayGetVideoFormatID");
    auto audioId = qo_test::exported<int (*)(QO_U8, QO_U32 *)>("BlurayGetAudioFormatID");
    auto subId = qo_test::exported<int (*)(QO_U8, QO_FORMAT_SUBTITLE_DATA_TYPE_E *)>("BlurayGetSubFormatID");
    auto wh = qo_test::exported<int (*)(QO_U8, QO_U16 *, QO_U16 *)>("BlurayGetWH");
    auto fps = qo_test::exported<int (*)(QO_U8, QO_U16 *, QO_U16 *)>("BlurayGetVideoFps");
    auto rate = qo_test::exported<int (*)(QO_U8, QO_U32 *)>("BlurayGetAudioRate");
    auto chans = qo_test::exported<int (*)(QO_U8, QO_U16 *)>("BlurayGetAudioChanNum");
    ASSERT_TRUE(videoId && audioId && subId && wh && fps && rate && chans);

    const std::map<int, QO_U32> videoIds = {{0x02, 0}, {0x1B, 4}, {0xEA, 7}};
    // Several codings share one format: 0x82, 0x85, 0x86 and 0xA2 all give 4, and 0x84 and 0xA1
    // both give 43.
    const std::map<int, QO_U32> audioIds = {{0x03, 45}, {0x04, 0}, {0x80, 289}, {0x81, 3},  {0x82, 4}, {0x83, 47},
                                            {0x84, 43}, {0x85, 4}, {0x86, 4},   {0xA1, 43}, {0xA2, 4}};
    const std::map<int, QO_FORMAT_SUBTITLE_DATA_TYPE_E> subIds = {{0x90, QO_FORMAT_SUBTITLE_DATA_HDMV_PGS},
                                                                  {0x92, QO_FORMAT_SUBTITLE_DATA_TEXT}};
    const std::map<int, std::pair<QO_U16, QO_U16>> sizes = {{1, {640, 480}},   {2, {720, 576}},  {3, {640, 480}},
                                                            {4, {1920, 1080}}, {5, {1280, 720}}, {6, {1920, 1080}},
                                                            {7, {720, 576}}};
    // The second number is the digits behind the point and has no fixed scale: {23, 976} is
    // 23.976, {29, 97} is 29.97. Code 5 has no rate.
    const std::map<int, std::pair<QO_U16, QO_U16>> rates = {{1, {23, 976}}, {2, {24, 0}}, {3, {25, 0}},
                                                            {4, {29, 97}},  {6, {50, 0}}, {7, {59, 94}}};
    const std::map<int, QO_U32> sampleRates = {{1, 48000}, {4, 96000}, {5, 192000}, {6, 96000}, {12, 192000}};
    const std::map<int, QO_U16> channels = {{1, 1}, {3, 2}, {6, 6}};

    // A code missing from a table must yield the map's own default, which is 17 for video, 511 for
    // audio, BUTT for subtitles and zero for the rest.
    auto orDefault = [](const auto &map, int code, auto fallback) {
        auto it = map.find(code);
        return it == map.end() ? fallback : it->second;
    };
    // All values of a byte are tried, and the maps return 0 for unknown codes too, so a caller can
    // tell those only by the value written.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const QO_U8 c = static_cast<QO_U8>(code);
        // The mark is set again before each call, so a map that leaves its output unwritten fails
        // even where the expected default is 0.
        QO_U32 u32 = 0xDEAD;
        EXPECT_EQ(videoId(c, &u32), 0);
        EXPECT_EQ(u32, orDefault(videoIds, code, QO_U32{17}));
        u32 = 0xDEAD;
        EXPECT_EQ(audioId(c, &u32), 0);
        EXPECT_EQ(u32, orDefault(audioIds, code, QO_U32{511}));
        // BMP is in neither the table nor the default, so it serves as the mark here.
        QO_FORMAT_SUBTITLE_DATA_TYPE_E sub = QO_FORMAT_SUBTITLE_DATA_BMP;
        EXPECT_EQ(subId(c, &sub), 0);
        EXPECT_EQ(sub, orDefault(subIds, code, QO_FORMAT_SUBTITLE_DATA_BUTT));
        QO_U16 a = 0xDEAD, b = 0xDEAD;
        EXPECT_EQ(wh(c, &a, &b), 0);
        EXPECT_EQ(std::make_pair(a, b), orDefault(sizes, code, std::pair<QO_U16, QO_U16>{0, 0}));
        a = b = 0xDEAD;
        EXPECT_EQ(fps(c, &a, &b), 0);
        EXPECT_EQ(std::make_pair(a, b), orDefault(rates, code, std::pair<QO_U16, QO_U16>{0, 0}));
        u32 = 0xDEAD;
        EXPECT_EQ(rate(c, &u32), 0);
        EXPECT_EQ(u32, orDefault(sampleRates, code, QO_U32{0}));
        a = 0xDEAD;
        EXPECT_EQ(chans(c, &a), 0);
        EXPECT_EQ(a, orDefault(channels, code, QO_U16{0}));
    }
}

} // namespace
} // namespace demuxer_test
