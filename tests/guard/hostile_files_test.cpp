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

#include "alloc_fault.h"
#include "disc_count.h"
#include "guard_disc.h"
#include "loaded_plugin.h"
#include "session.h"
#include "watched_session.h"
#include "temp_folder.h"

namespace {

using guard_test::NavFile;
using namespace guard_test::watched;
namespace fs = std::filesystem;

const char kPlaylist[] = "BDMV/PLAYLIST/00001.mpls";
const char kClipInfo[] = "BDMV/CLIPINF/00001.clpi";
const char kIndex[] = "BDMV/index.bdmv";

enum class Playlist1 { Refused, Plays };

struct HostileRow {
    const char *name;
    const char *file; // the file edited (and its BACKUP copy)
    std::function<void(NavFile &)> edit;
    const char *line; // what the diagnostic must say
    Playlist1 expected = Playlist1::Refused;
    bool mainOnly = false; // leave the BACKUP copy sound
};

void PrintTo(const HostileRow &row, std::ostream *os)
{
    *os << row.name;
}

const HostileRow kRows[] = {
    // Playlists.
    {"mark-refers-past-the-play-items", kPlaylist, [](NavFile &f) { f.put16(f.marks() + 6 + 2, 0xFFFF); },
     "refused BDMV/PLAYLIST/00001.mpls: mark refers to a play item that does not exist"},
    {"mark-refers-to-the-next-play-item", kPlaylist, [](NavFile &f) { f.put16(f.marks() + 6 + 14 + 2, 1); },
     "refused BDMV/PLAYLIST/00001.mpls: mark refers to a play item that does not exist"},
    {"marks-past-the-end", kPlaylist, [](NavFile &f) { f.put16(f.marks() + 4, 0xFFFF); },
     "refused BDMV/PLAYLIST/00001.mpls: marks outside the file"},
    {"no-play-item", kPlaylist, [](NavFile &f) { f.put16(f.playList() + 6, 0); },
     "refused BDMV/PLAYLIST/00001.mpls: no play item"},
    {"play-item-longer-than-the-list", kPlaylist, [](NavFile &f) { f.put16(f.firstPlayItem(), 0xFFF0); },
     "refused BDMV/PLAYLIST/00001.mpls: play item length beyond the play list"},
    {"play-item-too-short", kPlaylist, [](NavFile &f) { f.put16(f.firstPlayItem(), 10); },
     "refused BDMV/PLAYLIST/00001.mpls: play item length beyond the play list"},
    {"play-item-count-past-the-list", kPlaylist, [](NavFile &f) { f.put16(f.playList() + 6, 40); },
     "refused BDMV/PLAYLIST/00001.mpls: play item beyond the play list"},
    {"play-item-ends-before-it-starts", kPlaylist,
     [](NavFile &f) { f.put32(f.firstPlayItem() + 14, f.be32(f.firstPlayItem() + 18) + 1); },
     "refused BDMV/PLAYLIST/00001.mpls: play item ends before it starts"},
    {"clip-name-not-digits", kPlaylist, [](NavFile &f) { f.put8(f.firstPlayItem() + 2, '.'); },
     "refused BDMV/PLAYLIST/00001.mpls: clip name is not five digits"},
    {"angles-past-the-play-item", kPlaylist,
     [](NavFile &f) {
         // 200 angles of sound clip names, running past the item.
         size_t item = f.firstPlayItem(), end = item + 2 + f.be16(item);
         f.put8(item + 12, static_cast<uint8_t>(f.u8(item + 12) | 0x10));
         f.put8(item + 34, 200);
         const char angle[] = "00001M2TS";
         for (size_t at = item + 36; at < end; ++at) {
             f.put8(at, static_cast<uint8_t>(angle[(at - item - 36) % 10]));
         }
     },
     "refused BDMV/PLAYLIST/00001.mpls: angles beyond their play item"},
    {"stn-longer-than-its-play-item", kPlaylist, [](NavFile &f) { f.put16(f.firstStn(), 0xFFF0); },
     "refused BDMV/PLAYLIST/00001.mpls: STN table beyond its play item"},
    {"stn-counts-more-streams-than-it-holds", kPlaylist, [](NavFile &f) { f.put8(f.firstStn() + 2 + 3, 200); },
     "refused BDMV/PLAYLIST/00001.mpls: stream entry beyond its STN table"},
    {"stream-entry-longer-than-the-stn", kPlaylist, [](NavFile &f) { f.put8(f.firstStn() + 2 + 14, 0xF0); },
     "refused BDMV/PLAYLIST/00001.mpls: stream entry beyond its STN table"},
    {"sub-path-count-past-the-list", kPlaylist, [](NavFile &f) { f.put16(f.playList() + 8, 3); },
     "refused BDMV/PLAYLIST/00001.mpls: sub-path beyond the play list"},
    {"play-list-length-past-the-end", kPlaylist, [](NavFile &f) { f.put32(f.playList(), 0x7FFFFFF0); },
     "refused BDMV/PLAYLIST/00001.mpls: play list outside the file"},
    {"playlist-cut-short", kPlaylist, [](NavFile &f) { f.bytes().resize(60); },
     "refused BDMV/PLAYLIST/00001.mpls: play list outside the file"},
    {"playlist-main-copy-broken-backup-sound", kPlaylist, [](NavFile &f) { f.put16(f.marks() + 6 + 2, 0xFFFF); },
     "refused BDMV/PLAYLIST/00001.mpls: mark refers to a play item that does not exist", Playlist1::Plays, true},
    // Clip information: libbluray selects the playlist and the first seek
    // into the clip crashes, or its title information indexes past a table.
    {"clip-info-cut-short", kClipInfo, [](NavFile &f) { f.bytes().resize(80); },
     "refused BDMV/CLIPINF/00001.clpi: clip section outside the file"},
    {"clip-info-body-garbled", kClipInfo,
     [](NavFile &f) {
         for (size_t at = 40; at < 440 && at < f.bytes().size(); ++at) {
             f.put8(at, 0xA5);
         }
     },
     "refused BDMV/CLIPINF/00001.clpi: clip section outside the file"},
    {"coarse-entry-past-the-fine-ones", kClipInfo,
     [](NavFile &f) {
         size_t coarse = f.firstStreamMap() + 4;
         f.put32(coarse, f.be32(coarse) | 0xFFFFC000u);
     },
     "refused BDMV/CLIPINF/00001.clpi: coarse entry point refers outside its fine entries"},
    {"coarse-entries-out-of-order", kClipInfo,
     [](NavFile &f) {
         size_t coarse = f.firstStreamMap() + 4;
         f.put32(coarse + 8, f.be32(coarse + 8) & 0x3FFFu);
         f.put32(coarse, (f.be32(coarse) & 0x3FFFu) | (5u << 14));
     },
     "refused BDMV/CLIPINF/00001.clpi: coarse entry point refers outside its fine entries"},
    {"fine-entries-past-the-end", kClipInfo,
     [](NavFile &f) {
         size_t entry = f.entryPoints() + 6 + 2;
         f.put32(entry + 4, f.be32(entry + 4) | 0x3FFFFu);
     },
     "refused BDMV/CLIPINF/00001.clpi: entry points outside the file"},
    {"entry-points-beyond-the-clips-packets", kClipInfo, [](NavFile &f) { f.put32(40 + 16, 10); },
     "refused BDMV/CLIPINF/00001.clpi: entry points out of order or beyond the clip"},
    {"entry-points-out-of-order", kClipInfo,
     [](NavFile &f) {
         size_t fine = f.firstStreamMap() + f.be32(f.firstStreamMap());
         uint32_t second = f.be32(fine + 4);
         f.put32(fine + 4, f.be32(fine + 8));
         f.put32(fine + 8, second);
     },
     "refused BDMV/CLIPINF/00001.clpi: entry points out of order or beyond the clip"},
    {"entry-point-map-address-past-the-end", kClipInfo,
     [](NavFile &f) { f.put32(f.entryPoints() + 6 + 2 + 8, 0x00FFFFFF); },
     "refused BDMV/CLIPINF/00001.clpi: entry-point map outside the file"},
    {"entry-point-streams-past-the-end", kClipInfo, [](NavFile &f) { f.put8(f.entryPoints() + 6 + 1, 255); },
     "refused BDMV/CLIPINF/00001.clpi: entry-point map table outside the file"},
    {"no-entry-point-map", kClipInfo, [](NavFile &f) { f.put32(f.entryPoints(), 0); },
     "refused BDMV/PLAYLIST/00001.mpls: a clip has no entry-point map"},
    {"stc-sequences-past-the-end", kClipInfo, [](NavFile &f) { f.put8(f.sequences() + 6 + 4, 255); },
     "refused BDMV/CLIPINF/00001.clpi: STC sequences outside the file"},
    {"stc-offset-above-the-play-items-id", kClipInfo, [](NavFile &f) { f.put8(f.sequences() + 6 + 5, 3); },
     "refused BDMV/PLAYLIST/00001.mpls: a play item names an STC sequence outside its clip's table"},
    {"programme-section-past-the-end", kClipInfo, [](NavFile &f) { f.put32(f.programmes(), 0x7FFFFFF0); },
     "refused BDMV/CLIPINF/00001.clpi: programme section outside the file"},
    {"sequence-section-past-the-end", kClipInfo, [](NavFile &f) { f.put32(f.sequences(), 0x7FFFFFF0); },
     "refused BDMV/CLIPINF/00001.clpi: sequence section outside the file"},
    {"not-clip-information", kClipInfo, [](NavFile &f) { f.put8(0, 'X'); },
     "refused BDMV/CLIPINF/00001.clpi: not clip information"},
    {"clip-info-main-copy-broken-backup-sound", kClipInfo, [](NavFile &f) { f.bytes().resize(80); },
     "refused BDMV/CLIPINF/00001.clpi: clip section outside the file", Playlist1::Plays, true},
    // The index: libbluray plays a disc without one (no menus), so its
    // refusal leaves the titles playable.
    {"index-section-past-the-end", kIndex, [](NavFile &f) { f.put32(f.be32(8), 0x7FFFFFF0); },
     "refused BDMV/index.bdmv: index section outside the file", Playlist1::Plays},
    {"index-titles-past-the-end", kIndex, [](NavFile &f) { f.put16(f.be32(8) + 4 + 24, 0xFFFF); },
     "refused BDMV/BACKUP/index.bdmv: title entries outside the file", Playlist1::Plays},
    {"index-main-copy-broken-backup-sound", kIndex, [](NavFile &f) { f.put32(f.be32(8), 0x7FFFFFF0); },
     "refused BDMV/index.bdmv: index section outside the file", Playlist1::Plays, true},
};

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
    std::vector<fs::path> files = guard_test::withBackup(dir, row.file);
    ASSERT_EQ(files.size(), 2u);
    for (size_t i = 0; i < (row.mainOnly ? 1u : files.size()); ++i) {
        NavFile file(files[i]);
        row.edit(file);
        file.save();
    }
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

INSTANTIATE_TEST_SUITE_P(Checks, HostileRowTest, ::testing::ValuesIn(kRows), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
});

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

size_t inTime(const NavFile &f)
{
    return f.firstPlayItem() + 14;
}
size_t outTime(const NavFile &f)
{
    return f.firstPlayItem() + 18;
}
size_t firstMarkTime(const NavFile &f)
{
    return f.marks() + 6 + 4;
}

const char kTimesLie[] =
    "refused BDMV/PLAYLIST/00001.mpls: a play item's times lie outside its clip's presentation times";
const char kMarkOutside[] = "refused BDMV/PLAYLIST/00001.mpls: mark lies outside its play item";

const TimeRow kTimeRows[] = {
    {"out-time-hours-past-the-clip", [](NavFile &f) { f.put32(outTime(f), 0xFFFFFFFF); }, kTimesLie},
    {"out-time-at-the-overshoot", [](NavFile &f) { f.put32(outTime(f), f.be32(outTime(f)) + kOvershoot); }, NULL},
    {"out-time-just-past-the-overshoot", [](NavFile &f) { f.put32(outTime(f), f.be32(outTime(f)) + kOvershoot + 1); },
     kTimesLie},
    {"in-time-at-the-overshoot", [](NavFile &f) { f.put32(inTime(f), f.be32(inTime(f)) - kOvershoot); }, NULL},
    {"in-time-just-before-the-overshoot", [](NavFile &f) { f.put32(inTime(f), f.be32(inTime(f)) - kOvershoot - 1); },
     kTimesLie},
    {"whole-item-hours-after-the-clip",
     [](NavFile &f) {
         f.put32(inTime(f), f.be32(inTime(f)) + 3600 * 45000);
         f.put32(outTime(f), f.be32(outTime(f)) + 3600 * 45000);
     },
     kTimesLie},
    {"mark-at-the-titles-end", [](NavFile &f) { f.put32(firstMarkTime(f), f.be32(outTime(f))); }, NULL},
    {"mark-past-the-titles-end", [](NavFile &f) { f.put32(firstMarkTime(f), f.be32(outTime(f)) + 1); }, kMarkOutside},
    {"mark-hours-past-the-titles-end", [](NavFile &f) { f.put32(firstMarkTime(f), 0xFFFFFFFF); }, kMarkOutside},
    {"mark-before-the-titles-start", [](NavFile &f) { f.put32(firstMarkTime(f), f.be32(inTime(f)) - 1); },
     kMarkOutside},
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

// Something other than a regular file in place of a disc file.
enum class Stand { Fifo, SymlinkLoop, Folder, Device };

struct StandIn {
    const char *name;
    Stand stand;
    const char *file;
    bool needed; // without it playlist 1 cannot play
};

void PrintTo(const StandIn &s, std::ostream *os)
{
    *os << s.name;
}

const StandIn kStandIns[] = {
    {"fifo-index", Stand::Fifo, kIndex, false},
    {"fifo-movie-object", Stand::Fifo, "BDMV/MovieObject.bdmv", false},
    {"fifo-playlist", Stand::Fifo, kPlaylist, true},
    {"fifo-clip-info", Stand::Fifo, kClipInfo, true},
    {"fifo-clip", Stand::Fifo, "BDMV/STREAM/00001.m2ts", true},
    {"loop-index", Stand::SymlinkLoop, kIndex, false},
    {"loop-playlist", Stand::SymlinkLoop, kPlaylist, true},
    {"loop-clip-info", Stand::SymlinkLoop, kClipInfo, true},
    {"loop-clip", Stand::SymlinkLoop, "BDMV/STREAM/00001.m2ts", true},
    {"folder-index", Stand::Folder, kIndex, false},
    {"folder-playlist", Stand::Folder, kPlaylist, true},
    {"folder-clip-info", Stand::Folder, kClipInfo, true},
    {"folder-clip", Stand::Folder, "BDMV/STREAM/00001.m2ts", true},
    {"device-index", Stand::Device, kIndex, false},
    {"device-movie-object", Stand::Device, "BDMV/MovieObject.bdmv", false},
    {"device-playlist", Stand::Device, kPlaylist, true},
    {"device-clip-info", Stand::Device, kClipInfo, true},
    {"device-clip", Stand::Device, "BDMV/STREAM/00001.m2ts", true},
};

void standIn(const fs::path &file, Stand stand)
{
    fs::remove(file);
    switch (stand) {
    case Stand::Fifo:
        ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        break;
    case Stand::SymlinkLoop:
        fs::create_symlink(file.filename().string() + ".loop", file);
        fs::create_symlink(file.filename(), file.string() + ".loop");
        break;
    case Stand::Folder:
        fs::create_directory(file);
        break;
    case Stand::Device:
        fs::create_symlink("/dev/zero", file);
        break;
    }
}

class StandInTest : public HostileFiles, public ::testing::WithParamInterface<StandIn> {};

TEST_P(StandInTest, RefusedWithoutHanging)
{
    const StandIn &s = GetParam();
    fs::path dir = makeDisc(false);
    standIn(dir / s.file, s.stand);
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

INSTANTIATE_TEST_SUITE_P(Files, StandInTest, ::testing::ValuesIn(kStandIns), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
});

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
