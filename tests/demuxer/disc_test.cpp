// SPDX-License-Identifier: LGPL-2.1-or-later
// The demuxer as the host drives it, on real libbluray and the extension
// library, over generated discs: the plug-in's own byte source through its
// protocol table, the catalogue from the clip information, raw chunks, seek
// frames, and the damaged disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bdmv_units.h"
#include "catalogue_rows.h"
#include "delivered_frame.h"
#include "disc_helpers.h"
#include "loaded_plugin.h"
#include "mkdisc.h"
#include "svr_bluraydec.h"

namespace {

using qo_test::demuxer;

constexpr size_t kPacket = mkdisc::kPacketSize;
constexpr int kRawChunk = 0x12000;
constexpr uint16_t kVideoPid = 0x1011;

// libbluray turns a packet into padding by setting its PID bits, flags kept.
bool sameOrNulled(const uint8_t *got, const uint8_t *want)
{
    if (std::memcmp(got, want, kPacket) == 0) {
        return true;
    }
    return std::memcmp(got, want, 5) == 0 && got[5] == (want[5] | 0x1F) && got[6] == 0xFF &&
           std::memcmp(got + 7, want + 7, kPacket - 7) == 0;
}

uint32_t arrivalOf(const uint8_t *packet)
{
    return ((uint32_t)(packet[0] & 0x3F) << 24) | ((uint32_t)packet[1] << 16) | ((uint32_t)packet[2] << 8) | packet[3];
}

class DiscTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qo_test::plugin(); }
    void TearDown() override
    {
        if (handle != 0) {
            demuxer().fmt_close(handle);
        }
    }

    const mkdisc_test::Disc &open(const std::string &preset, uint32_t playlist = 1)
    {
        const mkdisc_test::Disc &disc = mkdisc_test::presetDisc(preset);
        const std::string locator = "bluray:" + disc.dir.string() + "?playlist=" + std::to_string(playlist);
        EXPECT_EQ(demuxer().fmt_open(locator.c_str(), qo_test::hostProtocol(), &handle), 0);
        EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), 0);
        return disc;
    }

    QO_FORMAT_FILE_INFO_S info()
    {
        QO_FORMAT_FILE_INFO_S result{};
        EXPECT_EQ(demuxer().fmt_getinfo(handle, &result), 0);
        return result;
    }

    Delivered read() { return readAndFree(handle); }

    // Where the byte source stands: the demuxer's position query, which
    // leaves an armed seek frame armed.
    int64_t position() const { return demuxer().fmt_seek_pos(handle, 0, 1); }

    // Every packet of the frame is the title's packet at its place, from offset on.
    static void expectTitlePackets(const std::vector<uint8_t> &got, const std::vector<uint8_t> &title, uint64_t offset,
                                   size_t packets)
    {
        ASSERT_EQ(got.size(), packets * kPacket);
        ASSERT_LE(offset + got.size(), title.size());
        for (size_t i = 0; i < packets; ++i) {
            EXPECT_TRUE(sameOrNulled(got.data() + i * kPacket, title.data() + offset + i * kPacket))
                << "packet " << i << " at title offset " << offset + i * kPacket;
        }
    }

    QO_HANDLE handle = 0;
};

const mkdisc::PidTruth &pesOf(const mkdisc::ItemTruth &item, uint16_t pid)
{
    for (const auto &p : item.pes) {
        if (p.pid == pid) {
            return p;
        }
    }
    throw std::runtime_error("no PES truth for the PID");
}

// ---------------------------------------------------------------- catalogue

using catalogue_rows::ProgrammeRow;

TEST_F(DiscTest, CatalogueOfEveryCodingType)
{
    const mkdisc_test::Disc &disc = open("catalogue");
    QO_FORMAT_FILE_INFO_S got = info();
    const mkdisc::PlaylistTruth &playlist = disc.truth.playlist(1);
    EXPECT_EQ(got.eStreamType, QO_FORMAT_STREAM_TS);
    EXPECT_EQ(got.s64FileSize, (QO_S64)playlist.size);
    EXPECT_EQ(got.s64Duration, (QO_S64)(playlist.duration * 1000 / mkdisc::kTicksPerSecond));
    ASSERT_EQ(got.u32ProgramNum, 2u);

    // VC-1 of the first programme: its attributes as 8 bytes of extradata,
    // checked here; the rows below hold the rest of each entry.
    QO_FORMAT_VID_INFO_S &video = got.astProgramInfo[0].stVidStream;
    ASSERT_EQ(video.u32ExtradataSize, 8u);
    ASSERT_NE(video.pu8Extradata, nullptr);
    QO_U32 words[2];
    std::memcpy(words, video.pu8Extradata, sizeof(words));
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 8u);
    video.pu8Extradata = nullptr;
    video.u32ExtradataSize = 0;

    // The preset's first programme: VC-1 first, then H.264 and MPEG-1 video
    // (ignored), every audio coding, PG, IG (skipped) and text subtitles.
    const ProgrammeRow first{{kVideoPid, QO_UNF_VCODEC_TYPE_VC1, 1920, 1080, 23, 976},
                             {{0x1100, FORMAT_MP1, "eng", 48000, 1, -1},
                              {0x1101, FORMAT_MP2, "fra", 96000, 2, -1},
                              {0x1102, FORMAT_PCM_BLURAY, "deu", 192000, 6, -1},
                              {0x1103, FORMAT_AC3, "eng", 48000, 6, -1},
                              {0x1104, FORMAT_DTS, "spa", 48000, 6, -1},
                              {0x1105, FORMAT_TRUEHD, "eng", 192000, 0, 0x1A02},
                              {0x1106, FORMAT_EAC3, "ita", 0, 6, -1},
                              {0x1107, FORMAT_DTS, "jpn", 96000, 6, -1},
                              {0x1108, FORMAT_DTS, "nld", 192000, 0, -1},
                              {0x1A00, FORMAT_EAC3, "eng", 48000, 2, -1},
                              {0x1A01, FORMAT_DTS, "fra", 48000, 1, -1},
                              {0x1A02, FORMAT_AC3, "eng", 192000, 0, -1}},
                             {{0x1200, QO_FORMAT_SUBTITLE_DATA_HDMV_PGS, "eng"},
                              {0x1201, QO_FORMAT_SUBTITLE_DATA_HDMV_PGS, "fra"},
                              {0x1800, QO_FORMAT_SUBTITLE_DATA_TEXT, "deu"}}};
    {
        SCOPED_TRACE("programme 0");
        catalogue_rows::expectProgramme(got.astProgramInfo[0], first);
    }
    const ProgrammeRow second{{0x1015, QO_UNF_VCODEC_TYPE_MPEG2, 720, 576, 25, 0},
                              {{0x1110, FORMAT_TRUEHD, "eng", 48000, 6, 0x1211},
                               {0x1111, FORMAT_AC3, "fra", 48000, 2, -1},
                               {0x1211, FORMAT_AC3, "eng", 48000, 6, -1}},
                              {{0x1210, QO_FORMAT_SUBTITLE_DATA_HDMV_PGS, "eng"}}};
    {
        SCOPED_TRACE("programme 1");
        catalogue_rows::expectProgramme(got.astProgramInfo[1], second);
    }
}

TEST_F(DiscTest, CatalogueKeeps32AudioAnd32SubtitleStreams)
{
    open("manystreams");
    QO_FORMAT_FILE_INFO_S got = info();
    ASSERT_EQ(got.u32ProgramNum, 1u);
    const QO_FORMAT_PROGRAM_INFO_S &p = got.astProgramInfo[0];
    EXPECT_EQ(p.stVidStream.s32StreamIndex, kVideoPid);
    EXPECT_EQ(p.stVidStream.u32Format, (QO_U32)QO_UNF_VCODEC_TYPE_H264);
    static const char *const langs[] = {"eng", "fra", "deu", "spa", "ita", "jpn", "nld", "por", "swe", "fin"};
    static const QO_U32 formats[] = {FORMAT_AC3,    FORMAT_PCM_BLURAY, FORMAT_DTS, FORMAT_EAC3, FORMAT_DTS,
                                     FORMAT_TRUEHD, FORMAT_DTS,        FORMAT_MP1, FORMAT_MP2,  FORMAT_AC3};
    ASSERT_EQ(p.u32AudStreamNum, 32u);
    ASSERT_EQ(p.u32SubTitleNum, 32u);
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.astAudStream[i].s32StreamIndex, 0x1100 + i);
        EXPECT_EQ(p.astAudStream[i].u32Format, formats[i % 10]);
        EXPECT_STREQ(p.astAudStream[i].aszAudLang, langs[i % 10]);
        EXPECT_EQ(p.astAudStream[i].s32SubStreamID, -1) << "the list is full: no AC-3 core";
        EXPECT_EQ(p.astSubTitle[i].s32StreamIndex, 0x1200 + i);
        EXPECT_STREQ(p.astSubTitle[i].aszSubTitleName, langs[(i + 3) % 10]);
    }
}

// ---------------------------------------------------------------- reading

TEST_F(DiscTest, RawChunksConcatenatedAreTheTitle)
{
    for (const char *preset : {"basic", "multiclip"}) {
        SCOPED_TRACE(preset);
        const mkdisc_test::Disc &disc = open(preset);
        const std::vector<uint8_t> title = mkdisc_test::expectedTitleBytes(disc, disc.truth.playlist(1));
        std::vector<uint8_t> delivered;
        Delivered f;
        for (int reads = 0; reads < 1000; ++reads) {
            f = read();
            if (f.result != 0) {
                break;
            }
            EXPECT_EQ(f.frame.eType, QO_FORMAT_DATA_RAW);
            EXPECT_EQ(f.frame.s64Pts, 0);
            EXPECT_LE(f.bytes.size(), (size_t)kRawChunk);
            delivered.insert(delivered.end(), f.bytes.begin(), f.bytes.end());
        }
        EXPECT_EQ(f.result, -2);
        EXPECT_EQ(delivered.size(), title.size());
        EXPECT_TRUE(delivered == title) << "the bytes differ";
        EXPECT_EQ(demuxer().fmt_close(handle), 0);
        handle = 0;
    }
}

struct SeekCase {
    uint16_t pid;
    int64_t ms;
};

TEST_F(DiscTest, TimeSeekFrameRunsFromTheFirstPesStartBehindTheLandingPoint)
{
    const mkdisc_test::Disc &disc = open("seekflag");
    const mkdisc::PlaylistTruth &playlist = disc.truth.playlist(1);
    const mkdisc::ItemTruth &item = playlist.items.at(0);
    const std::vector<uint8_t> title = mkdisc_test::expectedTitleBytes(disc, playlist);
    const SeekCase cases[] = {{kVideoPid, 0}, {kVideoPid, 10000}, {kVideoPid, 61234}, {kVideoPid, 150500},
                              {0x1100, 0},    {0x1100, 42000},    {0x1100, 123456}};
    for (const SeekCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.pid) + " at " + std::to_string(c.ms) + " ms");
        ASSERT_EQ(demuxer().fmt_seek_pts(handle, c.pid, c.ms, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
        const int64_t landing = position();
        ASSERT_GE(landing, 0);

        const auto &starts = pesOf(item, c.pid).starts;
        auto first = std::find_if(starts.begin(), starts.end(),
                                  [&](const mkdisc::PesStartTruth &s) { return (int64_t)s.offset >= landing; });
        ASSERT_NE(first, starts.end());
        ASSERT_NE(first + 1, starts.end());
        const uint64_t from = first->offset;
        const uint64_t to = (first + 1)->offset + kPacket;

        Delivered f = read();
        ASSERT_EQ(f.result, 0);
        EXPECT_EQ(f.frame.eType, QO_FORMAT_DATA_VID);
        EXPECT_EQ(f.frame.bKeyFrame, QO_TRUE);
        EXPECT_EQ(f.frame.s32StreamIndex, c.pid);
        EXPECT_EQ(f.frame.s64Pts, c.ms);
        expectTitlePackets(f.bytes, title, from, (to - from) / kPacket);

        // Normal play continues right behind the frame's last packet.
        Delivered next = read();
        ASSERT_EQ(next.result, 0);
        EXPECT_EQ(next.frame.eType, QO_FORMAT_DATA_RAW);
        const size_t packets = std::min<size_t>(next.bytes.size(), title.size() - to) / kPacket;
        expectTitlePackets(std::vector<uint8_t>(next.bytes.begin(), next.bytes.begin() + packets * kPacket), title, to,
                           packets);
    }
}

// ---------------------------------------------------------------- damage

class DamagedDiscTest : public DiscTest {
protected:
    const mkdisc_test::Disc &openDamaged()
    {
        const mkdisc_test::Disc &disc = open("damaged");
        file = qo_test::fileBytes(disc.dir / disc.truth.clip(1).m2ts);
        item = &disc.truth.playlist(1).items.at(0);
        return disc;
    }

    uint64_t startOf(uint16_t pid, uint32_t packet) const
    {
        for (const auto &s : pesOf(*item, pid).starts) {
            if (s.packet == packet) {
                return s.offset;
            }
        }
        ADD_FAILURE() << "no PES start at packet " << packet;
        return 0;
    }

    // A byte seek disarms a seek frame, so a frame gathered from a chosen
    // byte is armed in the handle as a time seek landing there would arm it.
    void armSeekFrameHere(uint16_t pid, int64_t ms)
    {
        auto &m = *reinterpret_cast<BLURAY_DEMUXER_MEMBER_S *>(handle);
        m.s32SeekFrameLen = 0x100000;
        m.s64SeekFramePts = ms;
        m.s32CurStreamIndex = pid;
    }

    // A time seek past the offset first, so that the byte seek back is
    // served by the disc library and counts in its numbering (the byte
    // source's own runs 6144 bytes behind it once a broken unit was dropped).
    Delivered frameFrom(uint16_t pid, uint64_t offset)
    {
        const int64_t nearTheEnd = info().s64Duration - 2000;
        EXPECT_EQ(demuxer().fmt_seek_pts(handle, pid, nearTheEnd, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
        EXPECT_GT(position(), (int64_t)offset);
        EXPECT_EQ(demuxer().fmt_seek_pos(handle, (QO_S64)offset, 0), (QO_S64)offset);
        armSeekFrameHere(pid, nearTheEnd);
        return read();
    }

    // The frame is these file packets in this order, each whole.
    void expectFilePackets(const Delivered &f, const std::vector<uint64_t> &offsets)
    {
        ASSERT_EQ(f.result, 0);
        ASSERT_EQ(f.bytes.size(), offsets.size() * kPacket);
        for (size_t i = 0; i < offsets.size(); ++i) {
            EXPECT_TRUE(sameOrNulled(f.bytes.data() + i * kPacket, file.data() + offsets[i]))
                << "packet " << i << " should be the file's at " << offsets[i];
        }
    }

    std::vector<uint8_t> file;
    const mkdisc::ItemTruth *item = nullptr;
};

TEST_F(DamagedDiscTest, SeekFrameAcrossJunkKeepsEveryPacketOnce)
{
    const mkdisc_test::Disc &disc = openDamaged();
    const mkdisc::JunkTruth &junk = disc.truth.clip(1).damage.junk.at(0);
    ASSERT_EQ(junk.packet, 8005u);
    // Audio PES starts at packets 8001 and 8010; 100 junk bytes before 8005.
    const uint64_t from = startOf(0x1100, 8001);
    const uint64_t to = startOf(0x1100, 8010);
    std::vector<uint64_t> offsets;
    for (uint64_t at = from; at < junk.fileOffset; at += kPacket) {
        offsets.push_back(at);
    }
    for (uint64_t at = junk.fileOffset + junk.bytes; at <= to; at += kPacket) {
        offsets.push_back(at);
    }
    ASSERT_EQ(offsets.size(), 10u);
    Delivered f = frameFrom(0x1100, from);
    expectFilePackets(f, offsets);

    Delivered next = read();
    ASSERT_EQ(next.result, 0);
    EXPECT_TRUE(sameOrNulled(next.bytes.data(), file.data() + to + kPacket)) << "continues behind the frame";
}

TEST_F(DamagedDiscTest, SeekFrameDropsAHeadWithABrokenSyncByte)
{
    openDamaged();
    // The video PES start at packet 2514 has a broken sync byte: it is no
    // head, and the frame runs on to the start at 2519 without it.
    const uint64_t from = startOf(kVideoPid, 2510);
    const uint64_t broken = startOf(kVideoPid, 2514);
    const uint64_t to = startOf(kVideoPid, 2519);
    std::vector<uint64_t> offsets;
    for (uint64_t at = from; at <= to; at += kPacket) {
        if (at != broken) {
            offsets.push_back(at);
        }
    }
    expectFilePackets(frameFrom(kVideoPid, from), offsets);
}

TEST_F(DamagedDiscTest, SeekFrameOverADroppedUnit)
{
    openDamaged();
    // libbluray drops the unit of packets 1600 to 1631, whose first sync byte
    // is broken: the frame from the start at 1596 ends with the one at 1632.
    const uint64_t from = startOf(kVideoPid, 1596);
    const uint64_t to = startOf(kVideoPid, 1632);
    expectFilePackets(frameFrom(kVideoPid, from),
                      {from, from + bdmv::kSourcePacketSize, from + 2 * bdmv::kSourcePacketSize,
                       from + 3 * bdmv::kSourcePacketSize, to});
}

TEST_F(DamagedDiscTest, SeekFramesFromCachedPositionsAroundABrokenHead)
{
    const mkdisc_test::Disc &disc = openDamaged();
    // Packets by arrival time (unique in the clip), up to the junk.
    const uint64_t junkAt = disc.truth.clip(1).damage.junk.at(0).fileOffset;
    std::map<uint32_t, uint64_t> offsetOf;
    for (uint64_t at = 0; at + kPacket <= junkAt; at += kPacket) {
        offsetOf[arrivalOf(file.data() + at)] = at;
    }
    const uint64_t broken = startOf(kVideoPid, 2514);
    // Time seek to 1 s, then forward byte seeks that the cache serves: past
    // the dropped unit the byte source may number its bytes differently from
    // the disc library, which the move back after the broken head then uses.
    int crossings = 0;
    for (uint64_t x = broken - 40 * kPacket; x <= broken; x += 4 * kPacket) {
        SCOPED_TRACE(x);
        ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 1000, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
        ASSERT_EQ(demuxer().fmt_seek_pos(handle, (QO_S64)x, 0), (QO_S64)x);
        armSeekFrameHere(kVideoPid, 1000);
        Delivered f = read();
        ASSERT_EQ(f.result, 0);
        ASSERT_GE(f.bytes.size(), 2 * kPacket);
        std::vector<uint64_t> offsets;
        for (size_t at = 0; at + kPacket <= f.bytes.size(); at += kPacket) {
            auto it = offsetOf.find(arrivalOf(f.bytes.data() + at));
            ASSERT_NE(it, offsetOf.end()) << "a packet that is not the file's, at " << at;
            offsets.push_back(it->second);
        }
        // Packets of the file in order, each once; only the broken one is left out.
        for (size_t i = 1; i < offsets.size(); ++i) {
            const uint64_t step = offsets[i] - offsets[i - 1];
            const bool overBroken = offsets[i - 1] + kPacket == broken && step == 2 * kPacket;
            EXPECT_TRUE(offsets[i] > offsets[i - 1] && (step == kPacket || overBroken))
                << "packet " << i << " at " << offsets[i] << " follows " << offsets[i - 1];
            crossings += overBroken ? 1 : 0;
        }
    }
    EXPECT_GT(crossings, 0) << "some frame ran over the broken head";
}

TEST_F(DamagedDiscTest, PlaysToItsEndWithoutAHang)
{
    for (uint32_t playlist : {1u, 2u}) {
        SCOPED_TRACE(playlist);
        const mkdisc_test::Disc &disc = open("damaged", playlist);
        const uint64_t size = disc.truth.playlist(playlist).size;
        uint64_t delivered = 0;
        Delivered f;
        int reads = 0;
        for (; reads < 1000; ++reads) {
            f = read();
            if (f.result != 0) {
                break;
            }
            delivered += f.bytes.size();
        }
        EXPECT_EQ(f.result, -2) << "after " << reads << " reads";
        EXPECT_LE(delivered, size);
        EXPECT_GT(delivered, size / 2);

        // Seek frames all over the title: each ends, none repeats a packet.
        const int64_t durationMs = info().s64Duration;
        for (int64_t ms = 0; ms < durationMs; ms += 7000) {
            for (uint16_t pid : {kVideoPid, (uint16_t)0x1100, (uint16_t)0x1200}) {
                SCOPED_TRACE(std::to_string(pid) + " at " + std::to_string(ms));
                ASSERT_EQ(demuxer().fmt_seek_pts(handle, pid, ms, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
                Delivered frame = read();
                if (frame.result == -2) {
                    continue; // the title ended before the next head
                }
                ASSERT_EQ(frame.result, 0);
                std::set<uint32_t> arrivals;
                for (size_t at = 0; at + kPacket <= frame.bytes.size(); at += kPacket) {
                    EXPECT_TRUE(arrivals.insert(arrivalOf(frame.bytes.data() + at)).second)
                        << "a packet delivered twice at " << at;
                }
            }
        }
        EXPECT_EQ(demuxer().fmt_close(handle), 0);
        handle = 0;
    }
}

} // namespace
