// SPDX-License-Identifier: LGPL-2.1-or-later
// Good discs under the plug-in's file layer: every generator preset (but the
// 1 GiB one), a disc with hundreds of playlists and a long title with a large
// entry-point map each open through g_stFormat_entry and play byte for byte
// what libbluray alone delivers for the same playlist (as bd_splice reads
// it). The guard must refuse none of them.
#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bdmv_stream_attributes.h"
#include "guard_disc.h"
#include "loaded_plugin.h"
#include "mkdisc.h"
#include "session.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSecond = mkdisc::kTicksPerSecond;

class GoodDiscs : public ::testing::Test {
protected:
    void SetUp() override
    {
        qo_test::plugin();
        folder = std::make_unique<qo_test::TempFolder>("qo-guard-good");
        root = folder->path();
    }
    void TearDown() override { folder.reset(); }

    // Every playlist given plays through the plug-in exactly as through
    // libbluray alone.
    void expectSameAsLibbluray(const fs::path &dir, const std::vector<uint32_t> &playlists)
    {
        for (uint32_t playlist : playlists) {
            SCOPED_TRACE("playlist " + std::to_string(playlist));
            alarm(600);
            guard_test::Session s =
                guard_test::playThroughPlugin("bluray:" + dir.string() + "?playlist=" + std::to_string(playlist), true);
            std::vector<unsigned char> alone = guard_test::playWithLibbluray(dir.string(), playlist);
            alarm(0);
            ASSERT_EQ(s.findStream, 0) << "the plug-in refused a disc libbluray plays";
            EXPECT_EQ(s.problem, "");
            EXPECT_TRUE(s.ended);
            ASSERT_FALSE(alone.empty());
            EXPECT_EQ(s.played.size(), alone.size());
            EXPECT_TRUE(s.played == alone) << "bytes differ from libbluray's";
            std::printf("[ guard ] %s playlist %u: %zu bytes, as libbluray alone\n", dir.filename().c_str(), playlist,
                        s.played.size());
        }
    }
    std::unique_ptr<qo_test::TempFolder> folder;
    fs::path root;
};

TEST_F(GoodDiscs, EveryPresetPlaysAsLibblurayPlaysIt)
{
    for (const mkdisc::PresetInfo &preset : mkdisc::presetList()) {
        if (preset.name == "large") {
            continue; // 1 GiB: the benchmarks' disc
        }
        SCOPED_TRACE(preset.name);
        fs::path dir = root / preset.name;
        mkdisc::DiscDesc disc = mkdisc::presetDescription(preset.name);
        disc.backup = true;
        mkdisc::writeDisc(disc, dir);
        std::vector<uint32_t> playlists;
        for (const mkdisc::PlaylistDesc &p : disc.playlists) {
            playlists.push_back(p.number);
        }
        expectSameAsLibbluray(dir, playlists);
    }
}

// A UDF image of a disc: read through libbluray's own reader of images.
TEST_F(GoodDiscs, ImagePlaysAsLibblurayPlaysIt)
{
    fs::path dir = root / "folder";
    mkdisc::writeDisc(guard_test::twoTitles(true), dir);
    fs::path image = root / "disc.iso";
    if (!guard_test::writeImage(dir, image)) {
        GTEST_SKIP() << "genisoimage is not installed";
    }
    expectSameAsLibbluray(image, {1, 2});
}

// 400 playlists, each a different cut of one clip: title selection reads and
// checks every one of them (the clip's information once).
TEST_F(GoodDiscs, HundredsOfPlaylists)
{
    mkdisc::DiscDesc disc = mkdisc::presetDescription("basic");
    disc.playlists.clear();
    for (uint32_t n = 0; n < 400; ++n) {
        mkdisc::PlaylistDesc p;
        p.number = n;
        mkdisc::PlayItemDesc item;
        item.clip = 1;
        item.outTime = static_cast<int64_t>(181 * kSecond + n * (kSecond / 20));
        p.items.push_back(item);
        disc.playlists.push_back(p);
    }
    fs::path dir = root / "many";
    mkdisc::writeDisc(disc, dir);
    guard_test::Session longest = guard_test::playThroughPlugin("bluray:" + dir.string() + "?", false);
    EXPECT_EQ(longest.findStream, 0);
    expectSameAsLibbluray(dir, {0, 217, 399});
}

// Forty clips in one playlist, more than the verdicts the disc record holds
// itself, and 999 play items over them.
TEST_F(GoodDiscs, LongPlaylists)
{
    fs::path forty = root / "forty";
    mkdisc::writeDisc(guard_test::longPlaylist(40, 40), forty);
    expectSameAsLibbluray(forty, {1});
    fs::path items = root / "items";
    mkdisc::writeDisc(guard_test::longPlaylist(40, 999), items);
    expectSameAsLibbluray(items, {1});
}

// Three hours in one clip with a key frame every 0.1 s: 108000 fine entries
// under coarse ones, an entry-point map of about 0.5 MiB.
TEST_F(GoodDiscs, LongTitleWithALargeEntryPointMap)
{
    mkdisc::DiscDesc disc;
    mkdisc::ClipDesc clip;
    clip.number = 1;
    clip.duration = 3 * 3600 * kSecond;
    clip.keyInterval = kSecond / 10;
    mkdisc::StreamDesc video;
    video.pid = 0x1011;
    video.codingType = 0x1B;
    video.format = bdmv::video_format::k1080p;
    video.rate = bdmv::frame_rate::k23_976;
    video.aspect = 3;
    video.pesPeriod = kSecond / 10;
    video.pesPackets = 1;
    video.keyPackets = 1;
    clip.programmes.push_back({0x0100, {video}});
    disc.clips.push_back(clip);
    mkdisc::PlaylistDesc p;
    p.number = 1;
    p.items.push_back(mkdisc::PlayItemDesc{});
    p.chapters = {0, 3600 * kSecond};
    disc.playlists.push_back(p);
    fs::path dir = root / "long";
    mkdisc::Truth truth = mkdisc::writeDisc(disc, dir);
    EXPECT_GT(fs::file_size(dir / "BDMV/CLIPINF/00001.clpi"), 400000u) << "the map is not large";
    expectSameAsLibbluray(dir, {1});
}

} // namespace
