// Hostile navigation files under the plug-in, through g_stFormat_entry and
// real libbluray: a generated disc with two titles has one of playlist 1's
// files changed as an attacker would (one row per check of the file layer,
// main file and BACKUP copy alike), or replaced by a FIFO, a symbolic link
// loop, a folder, a device or a 5 GiB sparse file. Playlist 1 must then be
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

#include "alloc_fault.h"
#include "disc_count.h"
#include "guard_disc.h"
#include "hostile_discs.h"
#include "test_name.h"
#include "loaded_plugin.h"
#include "session.h"
#include "stdout_capture.h"
#include "temp_folder.h"

namespace {

using guard_test::HostileRow;
using guard_test::kClipInfo;
using guard_test::kIndex;
using guard_test::kPlaylist;
using guard_test::NavFile;
using guard_test::Playlist1;
using guard_test::StandIn;
namespace fs = std::filesystem;

constexpr unsigned kSessionSeconds = 120; // under emulation too

struct Outcome {
    guard_test::Session session;
    std::string diagnostics;
    long liveBlocks = 0;
    int discsOpen = 0;
    int titleInfos = 0;
    int strayCloses = 0;
};

Outcome runWatched(const std::string &locator)
{
    static auto enable = qo_test::exported<void (*)(QO_BOOL)>("PLAYER_DBG_Enable");
    long blocks = alloc_fault::live();
    int discs = disc_count::discsOpen(), infos = disc_count::titleInfosAlive(), stray = disc_count::strayCloses();
    Outcome o;
    qo_test::StdoutCapture capture;
    enable(QO_TRUE);
    alarm(kSessionSeconds);
    o.session = guard_test::playThroughPlugin(locator, false);
    alarm(0);
    enable(QO_FALSE);
    o.diagnostics = capture.finish();
    o.liveBlocks = alloc_fault::live() - blocks;
    o.discsOpen = disc_count::discsOpen() - discs;
    o.titleInfos = disc_count::titleInfosAlive() - infos;
    o.strayCloses = disc_count::strayCloses() - stray;
    return o;
}

void expectClean(const Outcome &o)
{
    EXPECT_EQ(o.session.problem, "");
    EXPECT_EQ(o.liveBlocks, 0) << "plug-in blocks left behind";
    EXPECT_EQ(o.discsOpen, 0) << "a disc left open";
    EXPECT_EQ(o.titleInfos, 0) << "title information not released";
    EXPECT_EQ(o.strayCloses, 0) << "a disc closed twice or never opened";
}

void expectPlays(const Outcome &o)
{
    expectClean(o);
    EXPECT_EQ(o.session.findStream, 0);
    EXPECT_TRUE(o.session.ended) << "reads did not end within the title's size";
}

void expectRefused(const Outcome &o, const std::string &line)
{
    expectClean(o);
    EXPECT_EQ(o.session.findStream, -1);
    EXPECT_NE(o.diagnostics.find(line), std::string::npos) << "no line \"" << line << "\" in:\n" << o.diagnostics;
}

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

// An image's files come through libbluray's own reader of it, and pass the
// same checks.
TEST_F(HostileFiles, ImageFilesAreCheckedToo)
{
    fs::path dir = makeDisc(false);
    NavFile playlist(dir / kPlaylist);
    playlist.put16(playlist.marks() + 6 + 2, 0xFFFF);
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
