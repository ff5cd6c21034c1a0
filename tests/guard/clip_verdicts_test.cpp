// Long playlists whose clip information changes under them. The layer keeps
// the verdict of every clip a checked playlist names while the disc is open,
// and compares the clip information libbluray opens later with it; a file
// swapped in between (here for one whose STC table starts at id 1, so that
// the play item's id 0 indexes before the table) is refused, never parsed.
// Before, a 40-clip playlist pushed its first clips' verdicts out and such a
// swap reached libbluray unjudged (an invalid read in its STC look-up).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "alloc_fault.h"
#include "guard_disc.h"
#include "loaded_plugin.h"
#include "mkdisc.h"
#include "temp_folder.h"
#include "watched_session.h"

namespace {

namespace fs = std::filesystem;
using guard_test::NavFile;
using namespace guard_test::watched;

// The clip's information is swapped for the shifted copy right before its
// n-th open (the layer's and libbluray's opens alike).
struct SwapRule {
    int atOpen;
    std::string target;
    std::string replacement;
    int opens = 0;
    bool swapped = false;
};
std::atomic<SwapRule *> gSwap{nullptr};

void beforeOpen(SwapRule &rule, const char *path)
{
    if (rule.target == path && ++rule.opens == rule.atOpen && !rule.swapped) {
        rule.swapped = std::rename(rule.replacement.c_str(), rule.target.c_str()) == 0;
    }
}

} // namespace

// The plug-in reads a folder's files through open64, bound at load time to
// this executable's definition.
extern "C" int open64(const char *path, int flags, ...)
{
    using OpenFn = int (*)(const char *, int, ...);
    static OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open64"));
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    SwapRule *rule = gSwap.load();
    if (rule != nullptr && path != nullptr) {
        beforeOpen(*rule, path);
    }
    return real(path, flags, mode);
}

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
    void TearDown() override
    {
        gSwap = nullptr;
        folder.reset();
    }

    // No BACKUP copies, so a refused clip stays refused.
    fs::path makeDisc(uint32_t clips, uint32_t items)
    {
        mkdisc::DiscDesc disc = guard_test::longPlaylist(clips, items);
        disc.backup = false;
        fs::path dir = folder->path() / "disc";
        mkdisc::writeDisc(disc, dir);
        return dir;
    }
    // A copy of clip 1's information whose STC table starts at id 1.
    fs::path writeShiftedCopy(const fs::path &dir, const char *name)
    {
        fs::path copy = dir / "BDMV/CLIPINF" / name;
        fs::copy_file(dir / kSwappedClip, copy);
        NavFile file(copy);
        file.put8(file.sequences() + 6 + 5, 1);
        file.save();
        return copy;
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
    SwapRule rule{GetParam().atOpen, (dir / kSwappedClip).string(), writeShiftedCopy(dir, "shifted.tmp").string()};
    gSwap = &rule;
    Outcome o = runWatched(locator(dir));
    gSwap = nullptr;
    ASSERT_TRUE(rule.swapped) << "the clip was opened fewer times";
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

// A swapper replaces clip 1's information with the shifted copy and back,
// as fast as it can, while sessions run: each one plays to its end or is
// refused, cleanly; the sanitizers see any invalid access.
void swapWhilePlaying(const fs::path &dir, const fs::path &sound, const fs::path &shifted)
{
    fs::path target = dir / kSwappedClip;
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        fs::path staging = target.string() + ".staging";
        for (bool odd = false; !stop; odd = !odd) {
            fs::copy_file(odd ? shifted : sound, staging, fs::copy_options::overwrite_existing);
            fs::rename(staging, target);
        }
    });
    int played = 0, refused = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end || played + refused == 0) {
        Outcome o = runWatched(locator(dir));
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
    stop = true;
    swapper.join();
    std::printf("[ guard ] %d sessions played, %d refused while the clip changed\n", played, refused);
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

TEST_P(SwappedUnderALongPlaylist, OpensOrRefusesCleanly)
{
    const LongPlaylist &shape = GetParam();
    fs::path dir = makeDisc(shape.clips, shape.items);
    fs::path sound = folder->path() / "sound.clpi";
    fs::copy_file(dir / kSwappedClip, sound);
    fs::path shifted = writeShiftedCopy(dir, "shifted.tmp");
    fs::rename(shifted, folder->path() / "shifted.clpi");
    swapWhilePlaying(dir, sound, folder->path() / "shifted.clpi");
}

INSTANTIATE_TEST_SUITE_P(Playlists, SwappedUnderALongPlaylist,
                         ::testing::Values(LongPlaylist{"forty_clips", 40, 40},
                                           LongPlaylist{"items_999_over_50_clips", 50, 999}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
