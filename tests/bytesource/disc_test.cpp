// SPDX-License-Identifier: LGPL-2.1-or-later
// The byte source on real libbluray and generated discs: the stream it
// delivers, the title it selects, where time seeks land, any mix of moves,
// and a damaged disc read to its end.
#include <cstdio>

#include "disc_fixture.h"
#include "file_bytes.h"
#include "random_moves.h"
#include "temp_folder.h"

namespace bytesource {
namespace {

// bd_splice's output for a playlist, or nothing when the tool is missing.
std::vector<uint8_t> splice(const std::filesystem::path &disc, uint32_t playlist)
{
    const qo_test::TempFolder scratch("splice");
    auto out = scratch.path() / "title.m2ts";
    std::string command =
        "bd_splice -p " + std::to_string(playlist) + " '" + disc.string() + "' '" + out.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return qo_test::fileBytes(out);
}

const mkdisc::ItemTruth &onlyItem(const std::string &preset, uint32_t playlist)
{
    return Discs::truth(preset).playlist(playlist).items.at(0);
}

TEST_F(DiscTest, TheStreamIsWhatBdSpliceWritesForThePlaylist)
{
    for (const char *preset : {"basic", "multiclip"}) {
        SCOPED_TRACE(preset);
        auto disc = Discs::preset(preset);
        auto reference = splice(disc, 1);
        if (reference.empty()) {
            GTEST_SKIP() << "bd_splice (libbluray-bin) is not installed";
        }
        QO_HANDLE h = open(disc, "playlist=1");
        ASSERT_NE(h, 0u);
        EXPECT_EQ(member(h).s64FileLen, static_cast<int64_t>(Discs::truth(preset).playlist(1).size));
        // Requests of both sizes the demuxer makes, across the refills.
        std::vector<uint8_t> ours;
        for (int i = 0;; ++i) {
            int got = 0;
            auto part = read(h, i % 3 == 0 ? int(kPacket) : kChunk, &got);
            if (got <= 0) {
                break;
            }
            ours.insert(ours.end(), part.begin(), part.end());
        }
        EXPECT_EQ(ours.size(), reference.size());
        EXPECT_EQ(packetDifference(ours, 0, reference), "");
        EXPECT_EQ(ours.size(), Discs::truth(preset).playlist(1).size);
        close(h);
    }
}

TEST_F(DiscTest, OpenSelectsTheRequestedOrTheLongestTitle)
{
    auto disc = Discs::preset("titles");
    const auto &truth = Discs::truth("titles");
    struct Case {
        const char *options;
        std::vector<int32_t> playlists; // any of them
        int64_t durationMs;
    };
    const Case cases[] = {
        {"playlist=2", {2}, 300000},
        {"playlist=800", {800}, 250000},
        // The longest: 1 and 2 are as long, and 3 copies 1 (which of those
        // two the title list keeps depends on the directory order).
        {"", {1, 2, 3}, 300000},
        {"playlist=0", {0}, 120000}, // not listed (shorter than 180 s), still played
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        QO_HANDLE h = open(disc, c.options);
        ASSERT_NE(h, 0u);
        int32_t chosen = member(h).bdinfo->playlist;
        EXPECT_NE(std::find(c.playlists.begin(), c.playlists.end(), chosen), c.playlists.end()) << chosen;
        EXPECT_EQ(member(h).s64Duration, c.durationMs);
        const auto &expected = truth.playlist(static_cast<uint32_t>(chosen));
        EXPECT_EQ(member(h).s64FileLen, static_cast<int64_t>(expected.size));
        EXPECT_EQ(readToEnd(h).size(), expected.size);
        close(h);
    }
}

TEST_F(DiscTest, ADiscWithoutARelevantTitleOpensOnlyANamedPlaylist)
{
    mkdisc::DiscDesc desc = mkdisc::presetDescription("seekflag");
    desc.clips.at(0).duration = 60 * mkdisc::kTicksPerSecond;
    auto disc = Discs::custom("short", desc);
    std::string longest = "bluray:" + disc.string() + "?";
    QO_HANDLE h = 0;
    EXPECT_EQ(proto().url_open(longest.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h), -1);
    EXPECT_EQ(h, 0u);

    std::string named = longest + "playlist=1";
    ASSERT_EQ(proto().url_open(named.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h), 0);
    EXPECT_EQ(reinterpret_cast<SVR_URL_BLURAY_MEMBER_S *>(h)->s64Duration, 60000);
    EXPECT_EQ(proto().url_close(h), 0);
}

// Where the extension library's time seek lands: flag 0 on the first entry
// point at or after the time, flag 1 on the last at or before it.
int64_t expectedLanding(const mkdisc::ItemTruth &item, uint64_t tick, int seekFlag)
{
    const auto &points = item.entryPoints;
    size_t before = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].titleTime <= static_cast<int64_t>(tick)) {
            before = i;
        }
    }
    if (seekFlag == 0) {
        // The map keeps no low 8 bits of a 45 kHz time: an entry point counts
        // as at or after up to the end of its 512-tick step.
        for (const auto &p : points) {
            if (static_cast<int64_t>(tick) < p.titleTime + 512) {
                return static_cast<int64_t>(p.offset);
            }
        }
    }
    return static_cast<int64_t>(points[before].offset);
}

TEST_F(DiscTest, TimeSeeksLandOnTheEntryPointsOfTheTruthFile)
{
    auto disc = Discs::preset("seekflag");
    const auto &item = onlyItem("seekflag", 1);
    const auto reference = libblurayStraightRead(disc, 1);
    ASSERT_GT(item.entryPoints.size(), 100u);
    std::vector<int64_t> times; // ms
    for (size_t k : {size_t{0}, size_t{1}, size_t{3}, size_t{57}, size_t{120}, item.entryPoints.size() - 1}) {
        const int64_t perMs = bdmv::kTicksPerMs;
        int64_t keyMs = std::max<int64_t>(item.entryPoints[k].titleTime, 0) / perMs;
        times.push_back(keyMs + 400); // between two key frames
        times.push_back((std::max<int64_t>(item.entryPoints[k].titleTime, 0) + perMs - 1) / perMs); // on the key frame
    }
    struct Flag {
        QO_FORMAT_SEEK_FLAG_E host;
        int disc;
    };
    for (Flag flag : {Flag{QO_FORMAT_AVSEEK_FLAG_NORMAL, 0}, Flag{QO_FORMAT_AVSEEK_FLAG_BACKWARD, 1},
                      Flag{QO_FORMAT_AVSEEK_FLAG_ANY, 1}}) {
        QO_HANDLE h = open(disc, "playlist=1");
        ASSERT_NE(h, 0u);
        for (int64_t ms : times) {
            SCOPED_TRACE("flag " + std::to_string(flag.host) + ", " + std::to_string(ms) + " ms");
            // From the start each time, so that landings fall inside the
            // cache (the first 1 MiB) as well as beyond it.
            ASSERT_EQ(proto().url_seek(h, 100, 0), 100);
            ASSERT_EQ(proto().url_read_seek(h, 0, ms, flag.host), 0);
            int64_t landing = expectedLanding(item, static_cast<uint64_t>(ms) * bdmv::kTicksPerMs, flag.disc);
            EXPECT_EQ(position(h), landing);
            auto bytes = read(h, kChunk);
            EXPECT_EQ(packetDifference(bytes, landing, reference), "");
        }
        close(h);
    }
}

TEST_F(DiscTest, AfterAnyMixOfMovesTheBytesAreLibblurayFromTheReportedPosition)
{
    for (const char *preset : {"seekflag", "basic"}) {
        SCOPED_TRACE(preset);
        auto disc = Discs::preset(preset);
        const auto &item = onlyItem(preset, 1);
        const auto reference = libblurayStraightRead(disc, 1);
        const int64_t size = static_cast<int64_t>(reference.size());
        const int64_t durationMs = static_cast<int64_t>(Discs::truth(preset).playlist(1).duration / bdmv::kTicksPerMs);
        ASSERT_EQ(size, static_cast<int64_t>(Discs::truth(preset).playlist(1).size));
        QO_HANDLE h = open(disc, "playlist=1");
        ASSERT_NE(h, 0u);
        MoveRules rules;
        rules.size = size;
        rules.timeLimitMs = durationMs - 1;
        rules.longestRead = 1200000;
        rules.landing = [&](int64_t ms, QO_FORMAT_SEEK_FLAG_E flag) -> std::optional<int64_t> {
            return expectedLanding(item, static_cast<uint64_t>(ms) * bdmv::kTicksPerMs,
                                   flag == QO_FORMAT_AVSEEK_FLAG_NORMAL ? 0 : 1);
        };
        rules.difference = [&](const std::vector<uint8_t> &bytes, int64_t at) {
            return packetDifference(bytes, at, reference);
        };
        // The disc library stands right behind the cached bytes.
        rules.afterMove = [&](QO_HANDLE handle, const std::string &what) {
            ASSERT_EQ(static_cast<int64_t>(bd_tell(member(handle).bdinfo->bd)), position(handle) + ahead(handle))
                << what;
        };
        int insideCache = 0;
        walkRandomMoves(h, 7, 500, rules, &insideCache);
        EXPECT_GT(insideCache, 10) << "time seeks inside the cache were exercised";
        close(h);
    }
}

// What libbluray delivers of a damaged clip file: its whole 6144-byte units
// up to the title's end, less each unit whose first packet has no sync byte.
std::vector<uint8_t> deliverableUnits(const std::vector<uint8_t> &file, uint64_t titleSize)
{
    std::vector<uint8_t> out;
    for (size_t unit = 0; unit + kUnit <= file.size() && unit < titleSize; unit += kUnit) {
        if (file[unit + 4] == 0x47) {
            out.insert(out.end(), file.begin() + static_cast<long>(unit),
                       file.begin() + static_cast<long>(unit + kUnit));
        }
    }
    return out;
}

TEST_F(DiscTest, ADamagedDiscReadsToItsEnd)
{
    auto disc = Discs::preset("damaged");
    const auto &truth = Discs::truth("damaged");
    for (uint32_t playlist : {1u, 2u}) {
        SCOPED_TRACE("playlist " + std::to_string(playlist));
        const auto &clip = truth.clip(truth.playlist(playlist).items.at(0).clip);
        auto expected = deliverableUnits(qo_test::fileBytes(disc / clip.m2ts), truth.playlist(playlist).size);
        if (playlist == 1) {
            // The damage is there: a reader of single units that takes
            // libbluray's first 0 for the end stops at the broken unit.
            ASSERT_LT(libblurayStraightRead(disc, playlist, kUnit).size(), expected.size());
        }

        QO_HANDLE h = open(disc, "playlist=" + std::to_string(playlist));
        ASSERT_NE(h, 0u);
        auto ours = readToEnd(h);
        EXPECT_EQ(ours.size(), expected.size());
        EXPECT_EQ(packetDifference(ours, 0, expected), "");
        EXPECT_EQ(member(h).bEof, QO_TRUE);
        int got = 0;
        read(h, kChunk, &got);
        EXPECT_EQ(got, -1);
        close(h);
    }
}

} // namespace
} // namespace bytesource
