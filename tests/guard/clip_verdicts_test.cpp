// SPDX-License-Identifier: LGPL-2.1-or-later
// Long playlists whose clip information changes under them. The layer keeps
// the verdict of every clip a checked playlist names while the disc is open,
// and compares the clip information libbluray opens later with it; a file
// swapped in between (here for one whose STC table starts at id 1, so that
// the play item's id 0 indexes before the table) is refused, never parsed.
// Before, a 40-clip playlist pushed its first clips' verdicts out and such a
// swap reached libbluray unjudged (an invalid read in its STC look-up).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "alloc_fault.h"
#include "guard_disc.h"
#include "loaded_plugin.h"
#include "mkdisc.h"
#include "path_watch.h"
#include "temp_folder.h"
#include "watched_session.h"

namespace {

namespace fs = std::filesystem;
using guard_test::NavFile;
using namespace guard_test::watched;

// The clip's information and the shifted copy trade places right before
// the opens of the clip that a schedule names (bit n: the (n+1)-th open, up
// to the 64th), each trade atomic as a disc that changes under the player
// would. The layer looks at a file right before each of its opens, the
// ones it makes for libbluray included: a trade before that look is one
// before the open.
struct SwapSchedule : guard_test::PathWatch {
    SwapSchedule(uint64_t opens, std::string target, std::string other)
        : beforeOpens(opens), target(std::move(target)), other(std::move(other))
    {
    }
    void before(guard_test::Access access, const std::string &path) override
    {
        if (access != guard_test::Access::Look || path != target) {
            return;
        }
        int open = opens++;
        if (open < 64 && (beforeOpens >> open & 1) != 0) {
            const std::string parked = target + ".parked";
            std::rename(target.c_str(), parked.c_str());
            std::rename(other.c_str(), target.c_str());
            std::rename(parked.c_str(), other.c_str());
            ++trades;
        }
    }
    uint64_t beforeOpens;
    std::string target;
    std::string other;
    int opens = 0;
    int trades = 0;
};

} // namespace

namespace {

constexpr char kSwappedClip[] = "BDMV/CLIPINF/00001.clpi";

std::string locator(const fs::path &dir)
{
    return "bluray:" + dir.string() + "?playlist=1";
}

class ClipVerdicts : public ::testing::Test {
protected:
    void SetUp() override
    {
        qo_test::plugin();
        folder = std::make_unique<qo_test::TempFolder>("qo-guard-verdicts");
    }
    void TearDown() override { folder.reset(); }

    // No BACKUP copies, so a refused clip stays refused.
    fs::path makeDisc(uint32_t clips, uint32_t items)
    {
        mkdisc::DiscDesc disc = guard_test::longPlaylist(clips, items);
        disc.backup = false;
        fs::path dir = folder->path() / "disc";
        mkdisc::writeDisc(disc, dir);
        return dir;
    }
    // A schedule over clip 1's information and a copy of it whose STC table
    // starts at id 1.
    SwapSchedule scheduleOn(const fs::path &dir, uint64_t beforeOpens)
    {
        fs::path shifted = folder->path() / "shifted.clpi";
        fs::copy_file(dir / kSwappedClip, shifted);
        NavFile file(shifted);
        file.set(file.firstAtcSequence(), bdmv::atcSequence::stcIdOffset, 1);
        file.save();
        return SwapSchedule{beforeOpens, (dir / kSwappedClip).string(), shifted.string()};
    }
    std::unique_ptr<qo_test::TempFolder> folder;
};

// Swapped at a chosen open of the 40-clip disc. Its opens: the title
// list's check of the playlist judges the clip (1st), libbluray opens it
// when the byte source selects the playlist (2nd), the demuxer's own disc
// judges it again (3rd). The shifted copy never reaches libbluray's parser:
// refused as changed since its check, or refused with its playlist when
// judged. Before, the 32 verdicts had lost the clip by libbluray's open, so
// the 3rd open's swap was served unjudged (valgrind: invalid reads in
// libbluray under bd_get_playlist_info) and the 2nd's refused only because
// the clip was judged again.
struct SwapRow {
    const char *name;
    int atOpen;
    const char *line;
};

void PrintTo(const SwapRow &row, std::ostream *os)
{
    *os << row.name;
}

const SwapRow kSwapRows[] = {
    {"between_its_check_and_libblurays_open", 2,
     "refused BDMV/CLIPINF/00001.clpi: changed since its playlist was checked"},
    {"before_the_demuxers_disc_judges_it", 3,
     "refused BDMV/PLAYLIST/00001.mpls: a play item names an STC sequence outside its clip's table"},
};

class SwappedUnderTheOpen : public ClipVerdicts, public ::testing::WithParamInterface<SwapRow> {};

TEST_P(SwappedUnderTheOpen, NeverReachesLibbluraysParser)
{
    fs::path dir = makeDisc(40, 40);
    SwapSchedule schedule = scheduleOn(dir, uint64_t{1} << (GetParam().atOpen - 1));
    Outcome o;
    {
        guard_test::Watching watching(schedule);
        o = runWatched(locator(dir));
    }
    ASSERT_EQ(schedule.trades, 1) << "the clip was opened fewer times";
    expectRefused(o, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedUnderTheOpen, ::testing::ValuesIn(kSwapRows),
                         [](const auto &info) { return std::string(info.param.name); });

// The verdicts of 40 clips outgrow the record's slots twice on each of the
// two discs find-stream opens: whichever of the plug-in's allocations fails,
// the open answers 0 or -1 and nothing it allocated is left behind.
TEST_F(ClipVerdicts, EveryFailedAllocationLeavesNothing)
{
    ASSERT_TRUE(alloc_fault::watchLibrary("libbluraydemuxer"));
    const std::string where = locator(makeDisc(40, 40));
    const auto &d = qo_test::demuxer();
    auto openAndFind = [&] {
        QO_HANDLE h = 0;
        if (d.fmt_open(where.c_str(), qo_test::hostProtocol(), &h) != 0) {
            return -1;
        }
        QO_S32 found = d.fmt_find_stream(h, nullptr);
        d.fmt_close(h);
        return found;
    };
    alloc_fault::openWindow(0);
    EXPECT_EQ(openAndFind(), 0);
    const long allocations = alloc_fault::closeWindow();
    ASSERT_GT(allocations, 4) << "the verdict table never grew";
    std::printf("[ guard ] %ld plug-in allocations in open and find-stream, each failed in turn\n", allocations);
    for (long failAt = 1; failAt <= allocations; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt) + " of " + std::to_string(allocations) + " fails");
        const long before = alloc_fault::live();
        alloc_fault::openWindow(failAt);
        QO_S32 found = openAndFind();
        alloc_fault::closeWindow();
        EXPECT_TRUE(found == 0 || found == -1) << found;
        EXPECT_EQ(alloc_fault::live(), before) << "plug-in blocks left behind";
    }
}

// Every schedule of trades before the first six opens of clip 1 (the title
// list's check, libbluray's open, the demuxer's disc, ...), then as many
// drawn at random over its first 64 opens (a 999-item playlist opens a clip
// once per item that plays it), one session each: each plays to its end or
// is refused, cleanly; the sanitizers and valgrind see any invalid access.
constexpr int kEverySchedule = 64; // of the first six opens
constexpr int kDrawnSchedules = 64;

void playEverySchedule(const fs::path &dir, SwapSchedule schedule)
{
    std::mt19937_64 draw(18);
    int played = 0, refused = 0, mostOpens = 0;
    for (int session = 0; session < kEverySchedule + kDrawnSchedules; ++session) {
        schedule.beforeOpens = session < kEverySchedule ? uint64_t(session) : draw();
        schedule.opens = 0;
        SCOPED_TRACE("trades before the opens of bits " + std::to_string(schedule.beforeOpens));
        Outcome o;
        {
            guard_test::Watching watching(schedule);
            o = runWatched(locator(dir));
        }
        mostOpens = std::max(mostOpens, schedule.opens);
        expectClean(o);
        if (o.session.findStream == 0) {
            EXPECT_TRUE(o.session.ended) << "reads did not end within the title's size";
            ++played;
        } else {
            EXPECT_EQ(o.session.findStream, -1);
            ++refused;
        }
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    EXPECT_GE(mostOpens, 6) << "fewer opens of the clip than scheduled";
    std::printf("[ guard ] %d schedules played, %d refused; the clip opened up to %d times a session\n", played,
                refused, mostOpens);
}

struct LongPlaylist {
    const char *name;
    uint32_t clips;
    uint32_t items;
};

void PrintTo(const LongPlaylist &shape, std::ostream *os)
{
    *os << shape.name;
}

class SwappedUnderALongPlaylist : public ClipVerdicts, public ::testing::WithParamInterface<LongPlaylist> {};

TEST_P(SwappedUnderALongPlaylist, OpensOrRefusesCleanlyWhateverTheSchedule)
{
    const LongPlaylist &shape = GetParam();
    fs::path dir = makeDisc(shape.clips, shape.items);
    playEverySchedule(dir, scheduleOn(dir, 0));
}

INSTANTIATE_TEST_SUITE_P(Playlists, SwappedUnderALongPlaylist,
                         ::testing::Values(LongPlaylist{"forty_clips", 40, 40},
                                           LongPlaylist{"items_999_over_50_clips", 50, 999}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
