// SPDX-License-Identifier: LGPL-2.1-or-later
// Title selection and time seeks as the host meets them on real libbluray:
// playlists that libbluray's title list leaves out, discs without a listed
// title, and seeks that libbluray does not make.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bdmv_units.h"
#include "disc_helpers.h"
#include "loaded_plugin.h"
#include "mkdisc.h"
#include "svr_bluray.h"
#include "svr_bluraydec.h"

namespace {

using qo_test::demuxer;

constexpr size_t kPacket = mkdisc::kPacketSize;
constexpr uint16_t kVideoPid = 0x1011;

int64_t millisecondsOf(uint64_t ticks)
{
    return (int64_t)(ticks * 1000 / mkdisc::kTicksPerSecond);
}

// A disc whose only playlist, number 5, lasts 60 s: shorter than the 180 s
// that libbluray's title list asks for.
const mkdisc_test::Disc &shortDisc()
{
    return mkdisc_test::describedDisc("short", [] {
        mkdisc::DiscDesc desc = mkdisc::presetDescription("basic");
        desc.clips.at(0).duration = 60ull * mkdisc::kTicksPerSecond;
        desc.playlists.at(0).number = 5;
        desc.playlists.at(0).chapters = {0};
        return desc;
    });
}

class TitleDiscTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qo_test::plugin(); }
    void TearDown() override
    {
        if (handle != 0) {
            demuxer().fmt_close(handle);
        }
    }

    // Open and find-stream; the find-stream result.
    int open(const mkdisc_test::Disc &disc, const std::string &options)
    {
        const std::string locator = "bluray:" + disc.dir.string() + "?" + options;
        EXPECT_EQ(demuxer().fmt_open(locator.c_str(), qo_test::hostProtocol(), &handle), 0);
        return demuxer().fmt_find_stream(handle, nullptr);
    }

    QO_FORMAT_FILE_INFO_S info()
    {
        QO_FORMAT_FILE_INFO_S result{};
        EXPECT_EQ(demuxer().fmt_getinfo(handle, &result), 0);
        return result;
    }

    const BLURAY_DEMUXER_MEMBER_S &member() const { return *reinterpret_cast<const BLURAY_DEMUXER_MEMBER_S *>(handle); }
    const SVR_URL_BLURAY_MEMBER_S &byteSource() const
    {
        return *reinterpret_cast<const SVR_URL_BLURAY_MEMBER_S *>(member().hUrlHdl);
    }

    // One read; the frame's bytes, its record kept for the checks.
    std::vector<uint8_t> read(QO_FORMAT_FRAME_S &record, int &result)
    {
        record = QO_FORMAT_FRAME_S{};
        result = demuxer().fmt_read(handle, &record);
        std::vector<uint8_t> bytes;
        if (result == 0) {
            bytes.assign(record.pu8Addr, record.pu8Addr + record.u32Len);
            QO_FORMAT_FRAME_S copy = record;
            EXPECT_EQ(demuxer().fmt_free(handle, &copy), 0);
        }
        return bytes;
    }

    QO_HANDLE handle = 0;
};

TEST_F(TitleDiscTest, NamedPlaylistsLeftOutOfTheTitleListKeepTheirLength)
{
    // Playlist 0 is 120 s; 3 is a copy of 1, so the list shows only one of them.
    const mkdisc_test::Disc &disc = mkdisc_test::presetDisc("titles");
    for (uint32_t number : {0u, 1u, 3u}) {
        SCOPED_TRACE("playlist " + std::to_string(number));
        const mkdisc::PlaylistTruth &playlist = disc.truth.playlist(number);
        ASSERT_EQ(open(disc, "playlist=" + std::to_string(number)), 0);
        const int64_t duration = millisecondsOf(playlist.duration);
        EXPECT_EQ(info().s64Duration, duration);
        EXPECT_EQ(info().s64FileSize, (QO_S64)playlist.size);
        EXPECT_EQ(byteSource().s64Duration, duration);

        // A time seek inside the title is not clamped away.
        const int64_t half = duration / 2;
        ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, half, QO_FORMAT_AVSEEK_FLAG_BACKWARD), 0);
        QO_FORMAT_FRAME_S frame{};
        int result = -1;
        std::vector<uint8_t> bytes = read(frame, result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(frame.s64Pts, half);
        EXPECT_EQ(frame.s32StreamIndex, kVideoPid);
        ASSERT_GE(bytes.size(), 2 * kPacket);
        EXPECT_EQ(mkdisc_test::packetPid(bytes.data()), kVideoPid);
        demuxer().fmt_close(handle);
        handle = 0;
    }
}

TEST_F(TitleDiscTest, ADiscOfShortPlaylistsPlaysANamedOne)
{
    const mkdisc_test::Disc &disc = shortDisc();
    ASSERT_EQ(open(disc, "playlist=5"), 0);
    EXPECT_EQ(info().s64Duration, millisecondsOf(disc.truth.playlist(5).duration));
    QO_FORMAT_FRAME_S frame{};
    int result = -1;
    std::vector<uint8_t> bytes = read(frame, result);
    ASSERT_EQ(result, 0);
    const std::vector<uint8_t> title = mkdisc_test::expectedTitleBytes(disc, disc.truth.playlist(5));
    ASSERT_LE(bytes.size(), title.size());
    EXPECT_EQ(std::memcmp(bytes.data(), title.data(), bytes.size()), 0);
    demuxer().fmt_close(handle);
    handle = 0;

    // Without a named playlist the longest listed title is needed, and there is none.
    EXPECT_EQ(open(disc, ""), -1);
}

TEST_F(TitleDiscTest, ATimeSeekToTheEndFailsAndPlayGoesOnWhereItWas)
{
    const mkdisc_test::Disc &disc = mkdisc_test::presetDisc("basic");
    const mkdisc::PlaylistTruth &playlist = disc.truth.playlist(1);
    ASSERT_EQ(playlist.duration % 90, 0u) << "the duration in ms is the title's end exactly";
    ASSERT_EQ(open(disc, "playlist=1"), 0);
    const std::vector<uint8_t> title = mkdisc_test::expectedTitleBytes(disc, playlist);
    QO_FORMAT_FRAME_S frame{};
    int result = -1;
    std::vector<uint8_t> first = read(frame, result);
    ASSERT_EQ(result, 0);

    const int64_t end = info().s64Duration;
    for (QO_FORMAT_SEEK_FLAG_E flag : {QO_FORMAT_AVSEEK_FLAG_NORMAL, QO_FORMAT_AVSEEK_FLAG_BACKWARD}) {
        SCOPED_TRACE(flag);
        // No key frame starts at the end: nothing may be delivered as one.
        EXPECT_LT(demuxer().fmt_seek_pts(handle, kVideoPid, end, flag), 0);
        std::vector<uint8_t> next = read(frame, result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(frame.eType, QO_FORMAT_DATA_RAW);
        const size_t at = first.size();
        ASSERT_LE(at + next.size(), title.size());
        EXPECT_EQ(std::memcmp(next.data(), title.data() + at, next.size()), 0) << "play goes on behind the last chunk";
        first.insert(first.end(), next.begin(), next.end());
    }
}

TEST_F(TitleDiscTest, AfterATimeSeekOntoAPlayItemEveryPositionHoldsTheTitlesBytes)
{
    // Clip 2's item starts at its first entry point; libbluray's first read
    // after a seek there steps back over clip 2's PAT, PMT and PCR, while the
    // title's bytes before that item are clip 1's last packets.
    const mkdisc_test::Disc &disc = mkdisc_test::presetDisc("multiclip");
    const mkdisc::PlaylistTruth &playlist = disc.truth.playlist(1);
    const mkdisc::ItemTruth &item = playlist.items.at(1);
    ASSERT_EQ(item.startPacket, item.entryPoints.at(0).packet);
    const std::vector<uint8_t> title = mkdisc_test::expectedTitleBytes(disc, playlist);
    ASSERT_EQ(open(disc, "playlist=1"), 0);

    const int64_t itemStart = millisecondsOf(item.titleTime);
    for (int64_t back :
         {int64_t{3 * bdmv::kSourcePacketSize}, int64_t{bdmv::kSourcePacketSize}, int64_t{bdmv::kAlignedUnitSize}}) {
        SCOPED_TRACE(back);
        ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, itemStart, QO_FORMAT_AVSEEK_FLAG_BACKWARD), 0);
        const int64_t landing = demuxer().fmt_seek_pos(handle, 0, 1);
        ASSERT_EQ(landing, (int64_t)item.titleOffset);
        const int64_t to = demuxer().fmt_seek_pos(handle, -back, 1);
        ASSERT_EQ(to, landing - back);
        QO_FORMAT_FRAME_S frame{};
        int result = -1;
        std::vector<uint8_t> bytes = read(frame, result);
        ASSERT_EQ(result, 0);
        ASSERT_GE(bytes.size(), (size_t)back + kPacket);
        // Packet by packet, PID rewrites to padding aside.
        for (size_t at = 0; at < (size_t)back + kPacket; at += kPacket) {
            const uint8_t *got = bytes.data() + at;
            const uint8_t *want = title.data() + to + at;
            EXPECT_EQ(std::memcmp(got + 7, want + 7, kPacket - 7), 0) << "title offset " << to + (int64_t)at;
        }
    }
}

} // namespace
