// SPDX-License-Identifier: LGPL-2.1-or-later
// Hostile navigation files under the plug-in, through g_stFormat_entry and
// real libbluray: a generated disc with two titles has one of playlist 1's
// files changed as an attacker would (one row per check of the file layer,
// main file and BACKUP copy alike), or replaced by a FIFO, a symbolic link
// loop, a folder, a device or a 5 GiB sparse file, or lies about its times
// (rows around the 2 s overshoot a play item may have). Playlist 1 must then be
// refused cleanly (find-stream -1, nothing left allocated or open, one
// diagnostic line naming the file and the reason), never hang, and the
// untouched playlist 2 beside it must still play to its end. One case per
// process (CTest runs each on its own), so a row that crashes the host
// fails only itself; a hang ends it with SIGALRM.
#include <gtest/gtest.h>

#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "alloc_fault.h"
#include "bluray_info.h"
#include "disc_count.h"
#include "guard_disc.h"
#include "hostile_discs.h"
#include "test_name.h"
#include "loaded_plugin.h"
#include "session.h"
#include "temp_folder.h"
#include "watched_session.h"

namespace {

using guard_test::HostileRow;
using guard_test::kClipInfo;
using guard_test::kIndex;
using guard_test::kPlaylist;
using guard_test::NavFile;
using guard_test::Playlist1;
using guard_test::StandIn;
using namespace guard_test::watched;
namespace fs = std::filesystem;

class HostileFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qo_test::plugin();
        ASSERT_TRUE(alloc_fault::watchLibrary("libbluraydemuxer"));
    }
    void SetUp() override
    {
        folder = std::make_unique<qo_test::TempFolder>("qo-guard");
        root = folder->path();
    }
    void TearDown() override { folder.reset(); }

    fs::path makeDisc(bool backup)
    {
        fs::path dir = root / "disc";
        mkdisc::writeDisc(guard_test::twoTitles(backup), dir);
        return dir;
    }
    static std::string locator(const fs::path &dir, const char *query) { return "bluray:" + dir.string() + query; }
    std::unique_ptr<qo_test::TempFolder> folder;
    fs::path root;
};

class HostileRowTest : public HostileFiles, public ::testing::WithParamInterface<HostileRow> {};

TEST_P(HostileRowTest, RefusesCleanlyAndTheOtherTitleStillPlays)
{
    const HostileRow &row = GetParam();
    fs::path dir = makeDisc(true);
    guard_test::applyRow(row, dir);
    std::printf("[ guard ] %s\n", row.name);
    std::fflush(stdout);
    Outcome first = runWatched(locator(dir, "?playlist=1"));
    if (row.expected == Playlist1::Refused) {
        expectRefused(first, row.line);
        SCOPED_TRACE("playlist 2 beside it");
        expectPlays(runWatched(locator(dir, "?playlist=2")));
        SCOPED_TRACE("the longest title: playlist 1 is left out of the list");
        expectPlays(runWatched(locator(dir, "?")));
    } else {
        expectPlays(first);
        EXPECT_NE(first.diagnostics.find(row.line), std::string::npos) << first.diagnostics;
    }
}

INSTANTIATE_TEST_SUITE_P(Checks, HostileRowTest, ::testing::ValuesIn(guard_test::hostileRows()),
                         [](const auto &info) { return qo_test::testName(info.param.name); });

// Times a playlist claims against its clip's presentation times (playlist
// 1's single item spans its 200 s clip exactly): past the two seconds an
// authored item may overshoot, the title's duration and time seeks lie.
constexpr uint32_t kOvershoot = 2 * 45000; // 45 kHz

struct TimeRow {
    const char *name;
    std::function<void(NavFile &)> edit;
    const char *line; // NULL: plays
};

void PrintTo(const TimeRow &row, std::ostream *os)
{
    *os << row.name;
}

// The times the rows move, 45 kHz: play item 0's and mark 0's.
uint64_t inTime(const NavFile &f)
{
    return f.get(f.firstPlayItem(), bdmv::playItem::inTime);
}
uint64_t outTime(const NavFile &f)
{
    return f.get(f.firstPlayItem(), bdmv::playItem::outTime);
}
void setInTime(NavFile &f, uint64_t time)
{
    f.set(f.firstPlayItem(), bdmv::playItem::inTime, time);
}
void setOutTime(NavFile &f, uint64_t time)
{
    f.set(f.firstPlayItem(), bdmv::playItem::outTime, time);
}
void setFirstMarkTime(NavFile &f, uint64_t time)
{
    f.set(f.mark(0), bdmv::mark::time, time);
}

const char kTimesLie[] =
    "refused BDMV/PLAYLIST/00001.mpls: a play item's times lie outside its clip's presentation times";
const char kMarkOutside[] = "refused BDMV/PLAYLIST/00001.mpls: mark lies outside its play item";

const TimeRow kTimeRows[] = {
    {"out-time-hours-past-the-clip", [](NavFile &f) { setOutTime(f, 0xFFFFFFFF); }, kTimesLie},
    {"out-time-at-the-overshoot", [](NavFile &f) { setOutTime(f, outTime(f) + kOvershoot); }, NULL},
    {"out-time-just-past-the-overshoot", [](NavFile &f) { setOutTime(f, outTime(f) + kOvershoot + 1); }, kTimesLie},
    {"in-time-at-the-overshoot", [](NavFile &f) { setInTime(f, inTime(f) - kOvershoot); }, NULL},
    {"in-time-just-before-the-overshoot", [](NavFile &f) { setInTime(f, inTime(f) - kOvershoot - 1); }, kTimesLie},
    {"whole-item-hours-after-the-clip",
     [](NavFile &f) {
         setInTime(f, inTime(f) + 3600 * 45000);
         setOutTime(f, outTime(f) + 3600 * 45000);
     },
     kTimesLie},
    {"mark-at-the-titles-end", [](NavFile &f) { setFirstMarkTime(f, outTime(f)); }, NULL},
    {"mark-past-the-titles-end", [](NavFile &f) { setFirstMarkTime(f, outTime(f) + 1); }, kMarkOutside},
    {"mark-hours-past-the-titles-end", [](NavFile &f) { setFirstMarkTime(f, 0xFFFFFFFF); }, kMarkOutside},
    {"mark-before-the-titles-start", [](NavFile &f) { setFirstMarkTime(f, inTime(f) - 1); }, kMarkOutside},
};

class TimeRowTest : public HostileFiles, public ::testing::WithParamInterface<TimeRow> {};

TEST_P(TimeRowTest, APlaylistThatLiesAboutItsTimesIsRefused)
{
    const TimeRow &row = GetParam();
    fs::path dir = makeDisc(true);
    for (const fs::path &file : guard_test::withBackup(dir, kPlaylist)) {
        NavFile playlist(file);
        row.edit(playlist);
        playlist.save();
    }
    if (row.line == NULL) {
        expectPlays(runWatched(locator(dir, "?playlist=1")));
        return;
    }
    expectRefused(runWatched(locator(dir, "?playlist=1")), row.line);
    SCOPED_TRACE("the longest title: playlist 1 is left out of the list");
    expectPlays(runWatched(locator(dir, "?")));
}

INSTANTIATE_TEST_SUITE_P(Times, TimeRowTest, ::testing::ValuesIn(kTimeRows), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
});

// A clip whose STC sequence runs across 2^32 (45 kHz): clip 1's sequence
// and playlist 1's times (items and marks) moved so that the sequence
// starts 100 s before the wrap, its play item's out time then lying below
// its in time as numbers. libbluray, subtracting them modulo 2^32, lists the
// 200 s title and opens it; so does the plug-in's disc (before, its check
// refused the play item as ending before it starts). Reading it is
// libbluray's affair either way: the entry points keep their times (from
// 1 s), so libbluray reads up to the one after the out time, and a time
// seek lands past the title.
TEST_F(HostileFiles, AnStcSequenceAcrossTheWrapOpensAsInLibbluray)
{
    mkdisc::DiscDesc desc = guard_test::twoTitles(false);
    desc.clips.at(0).startPts = mkdisc::kTicksPerSecond;
    fs::path dir = root / "disc";
    mkdisc::writeDisc(desc, dir);
    NavFile clip(dir / kClipInfo);
    size_t stc = clip.firstAtcSequence() + bdmv::atcSequence::kSize;
    const uint32_t shift = uint32_t(0) - 100 * 45000 - uint32_t(clip.get(stc, bdmv::stcSequence::presentationStart));
    auto moved = [shift](uint64_t time) { return uint32_t(time) + shift; };
    clip.set(stc, bdmv::stcSequence::presentationStart, moved(clip.get(stc, bdmv::stcSequence::presentationStart)));
    clip.set(stc, bdmv::stcSequence::presentationEnd, moved(clip.get(stc, bdmv::stcSequence::presentationEnd)));
    clip.save();
    NavFile playlist(dir / kPlaylist);
    setInTime(playlist, moved(inTime(playlist)));
    setOutTime(playlist, moved(outTime(playlist)));
    for (size_t m = 0; m < playlist.get(playlist.marks(), bdmv::marks::count); ++m) {
        playlist.set(playlist.mark(m), bdmv::mark::time, moved(playlist.get(playlist.mark(m), bdmv::mark::time)));
    }
    playlist.save();
    ASSERT_GT(inTime(playlist), outTime(playlist)) << "the sequence does not wrap";
    ASSERT_FALSE(guard_test::playWithLibbluray(dir.string(), 1).empty()) << "libbluray alone does not play it";

    auto open = qo_test::exported<int (*)(BLURAY_INFO_S *, const char *)>("bluray_open");
    ASSERT_NE(open, nullptr);
    BLURAY_INFO_S *record = static_cast<BLURAY_INFO_S *>(std::calloc(1, sizeof(BLURAY_INFO_S)));
    ASSERT_NE(record, nullptr);
    record->playlist = 1;
    EXPECT_EQ(open(record, dir.c_str()), 0) << "the plug-in's disc refused the title";
    EXPECT_EQ(record->duration, 200ull * mkdisc::kTicksPerSecond);
    if (record->title_info != NULL) {
        bd_free_title_info(record->title_info);
    }
    if (record->bd != NULL) {
        bd_close(record->bd);
    }
    std::free(record);
}

// An image's files come through libbluray's own reader of it, and pass the
// same checks.
TEST_F(HostileFiles, ImageFilesAreCheckedToo)
{
    fs::path dir = makeDisc(false);
    NavFile playlist(dir / kPlaylist);
    playlist.set(playlist.mark(0), bdmv::mark::playItem, 0xFFFF);
    playlist.save();
    fs::path image = root / "disc.iso";
    if (!guard_test::writeImage(dir, image)) {
        GTEST_SKIP() << "genisoimage is not installed";
    }
    fs::remove_all(dir);
    expectRefused(runWatched("bluray:" + image.string() + "?playlist=1"),
                  "refused BDMV/PLAYLIST/00001.mpls: mark refers to a play item that does not exist");
    expectPlays(runWatched("bluray:" + image.string() + "?playlist=2"));
}

class StandInTest : public HostileFiles, public ::testing::WithParamInterface<StandIn> {};

TEST_P(StandInTest, RefusedWithoutHanging)
{
    const StandIn &s = GetParam();
    fs::path dir = makeDisc(false);
    guard_test::standIn(dir / s.file, s.stand);
    Outcome o = runWatched(locator(dir, "?playlist=1"));
    expectClean(o);
    EXPECT_NE(o.diagnostics.find(std::string("refused ") + s.file), std::string::npos) << o.diagnostics;
    if (s.needed) {
        EXPECT_EQ(o.session.findStream, -1);
        SCOPED_TRACE("playlist 2 beside it");
        expectPlays(runWatched(locator(dir, "?playlist=2")));
    } else {
        EXPECT_EQ(o.session.findStream, 0) << "the file is not needed to play";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StandInTest, ::testing::ValuesIn(guard_test::standIns()),
                         [](const auto &info) { return qo_test::testName(info.param.name); });

long maxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 5 GiB sparse file in place of the index or the playlist: refused by its
// size before a byte of it is read, so the process's peak memory stays where
// it was (the disc library alone would read the index whole).
class HugeFileTest : public HostileFiles, public ::testing::WithParamInterface<const char *> {};

TEST_P(HugeFileTest, RefusedWithinAFewMiB)
{
    fs::path dir = makeDisc(false);
    fs::resize_file(dir / GetParam(), 5ull << 30);
    qo_test::plugin();
    long before = maxRssKiB();
    Outcome o = runWatched(locator(dir, "?playlist=1"));
    long grown = maxRssKiB() - before;
    std::string line = std::string("refused ") + GetParam() + ": larger than any such file of a real disc";
    if (std::string(GetParam()) == kIndex) {
        expectPlays(o); // a disc without its index still plays
        EXPECT_NE(o.diagnostics.find(line), std::string::npos) << o.diagnostics;
    } else {
        expectRefused(o, line);
    }
    EXPECT_LT(grown, 8 * 1024) << "KiB of peak memory for a refused open";
}

INSTANTIATE_TEST_SUITE_P(Files, HugeFileTest, ::testing::Values(kIndex, kPlaylist), [](const auto &info) {
    return std::string(info.param) == kIndex ? std::string("index") : std::string("playlist");
});

} // namespace
