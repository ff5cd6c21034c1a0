// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost in front of the hostile discs the plug-in's file layer is tested
// on: every row and stand-in of those tests, through every command. qohost
// reads the disc itself to explain a refusal and to draw the title, so each
// command must end on its own within the bound, with its exit code and the
// layer's reason, never on a signal or a hang.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "hostile_discs.h"
#include "test_name.h"
#include "process_runner.h"
#include "test_discs.h"

namespace {

namespace fs = std::filesystem;
using namespace qohost_test;
using guard_test::Playlist1;

// Far beyond what any of these takes, under emulation too; a command still
// running then hangs.
constexpr const char *kBoundSeconds = "30";
constexpr int kTimedOut = 124; // timeout(1)'s exit code; 128 + N for signal N

// The codes a refused open ends on: no disc, no playlist, clips unreadable,
// refused.
bool isRefusalCode(int code)
{
    return code == 6 || code == 7 || code == 8 || code == 9;
}

struct CommandRun {
    std::string command;
    ProcessOutput output;
};

ProcessOutput runBounded(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"timeout", "-k", "5", kBoundSeconds};
    for (const std::vector<std::string> &part : {qohostCommand(), args}) {
        argv.insert(argv.end(), part.begin(), part.end());
    }
    auto start = std::chrono::steady_clock::now();
    ProcessOutput output = runProgram(argv);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("[ qohost ] %-9s exit %3d in %.2f s\n", args.at(0).c_str(), output.exitCode, took.count());
    return output;
}

// Every command on the disc, playlist 1 asked for where a command takes a
// locator with a playlist.
std::vector<CommandRun> everyCommand(const fs::path &disc, const fs::path &scratch)
{
    std::string one = locatorOf(disc, 1);
    std::vector<CommandRun> runs;
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"info", one},
                                               {"list", locatorOf(disc)},
                                               {"play", one},
                                               {"seek", one, "--at", "10"},
                                               {"timeline", one, "-o", (scratch / "title.svg").string()}}) {
        runs.push_back({args[0], runBounded(args)});
    }
    return runs;
}

void expectNoHangOrSignal(const CommandRun &run)
{
    EXPECT_GE(run.output.exitCode, 0) << run.command << ": ended by a signal\n" << run.output.err;
    EXPECT_LT(run.output.exitCode, kTimedOut) << run.command << ": still running after " << kBoundSeconds << " s\n"
                                              << run.output.err;
}

// Playlist 1 refused: each command that plays it ends on a refusal code and
// names the reason; list still lists the disc, playlist 2 on it, and warns of
// the navigation files refused (it reads no clip).
void expectRefused(const std::vector<CommandRun> &runs, const std::string &reason, bool listWarns = true)
{
    for (const CommandRun &run : runs) {
        SCOPED_TRACE(run.command);
        expectNoHangOrSignal(run);
        if (run.command == "list") {
            EXPECT_EQ(run.output.exitCode, 0) << run.output.err;
            EXPECT_NE(run.output.out.find("00002.mpls"), std::string::npos) << run.output.out;
            EXPECT_EQ(run.output.err.find("warning: refused ") != std::string::npos, listWarns) << run.output.err;
            continue;
        }
        EXPECT_TRUE(isRefusalCode(run.output.exitCode)) << "exit " << run.output.exitCode << "\n" << run.output.err;
        EXPECT_NE(run.output.err.find(reason), std::string::npos) << "no \"" << reason << "\" in:\n" << run.output.err;
    }
}

void expectPlays(const std::vector<CommandRun> &runs)
{
    for (const CommandRun &run : runs) {
        SCOPED_TRACE(run.command);
        expectNoHangOrSignal(run);
        EXPECT_EQ(run.output.exitCode, 0) << run.output.err;
    }
}

class HostileDiscs : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = scratchFolder(std::string("hostile-") + test->name());
        disc = scratch / "disc";
    }
    void TearDown() override { fs::remove_all(scratch); }
    void makeDisc(bool backup) { mkdisc::writeDisc(guard_test::twoTitles(backup), disc); }

    fs::path scratch, disc;
};

class HostileRowThroughQohost : public HostileDiscs, public ::testing::WithParamInterface<guard_test::HostileRow> {};

TEST_P(HostileRowThroughQohost, EveryCommandEndsCleanly)
{
    const guard_test::HostileRow &row = GetParam();
    makeDisc(true);
    guard_test::applyRow(row, disc);
    std::vector<CommandRun> runs = everyCommand(disc, scratch);
    if (row.expected == Playlist1::Refused) {
        expectRefused(runs, row.line);
    } else {
        expectPlays(runs);
    }
}

INSTANTIATE_TEST_SUITE_P(Checks, HostileRowThroughQohost, ::testing::ValuesIn(guard_test::hostileRows()),
                         [](const auto &info) { return qo_test::testName(info.param.name); });

class StandInThroughQohost : public HostileDiscs, public ::testing::WithParamInterface<guard_test::StandIn> {};

TEST_P(StandInThroughQohost, EveryCommandEndsCleanly)
{
    const guard_test::StandIn &s = GetParam();
    makeDisc(false);
    guard_test::standIn(disc / s.file, s.stand);
    std::vector<CommandRun> runs = everyCommand(disc, scratch);
    if (s.needed) {
        expectRefused(runs, s.file, std::string(s.file).find("STREAM") == std::string::npos);
    } else {
        expectPlays(runs);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StandInThroughQohost, ::testing::ValuesIn(guard_test::standIns()),
                         [](const auto &info) { return qo_test::testName(info.param.name); });

// The decryption libraries' files: a FIFO in the place of AACS's unit key
// file makes the disc one that cannot be opened, and every command says so.
TEST_F(HostileDiscs, AFifoAsTheAacsUnitKeyFileIsRefused)
{
    makeDisc(false);
    fs::create_directories(disc / "AACS");
    guard_test::standIn(disc / "AACS" / "Unit_Key_RO.inf", guard_test::Stand::Fifo);
    for (const CommandRun &run : everyCommand(disc, scratch)) {
        SCOPED_TRACE(run.command);
        expectNoHangOrSignal(run);
        EXPECT_EQ(run.output.exitCode, 6) << run.output.err;
        EXPECT_NE(run.output.err.find("the file layer refuses it (refused AACS/Unit_Key_RO.inf: not a regular file)"),
                  std::string::npos)
            << run.output.err;
    }
}

// An image's files come through libbluray's reader of it: the same refusal.
TEST_F(HostileDiscs, AnImageWithAMarkPastItsPlayItems)
{
    makeDisc(false);
    guard_test::NavFile playlist(disc / guard_test::kPlaylist);
    playlist.set(playlist.mark(0), bdmv::mark::playItem, 0xFFFF);
    playlist.save();
    fs::path image = scratch / "disc.iso";
    if (!guard_test::writeImage(disc, image)) {
        GTEST_SKIP() << "genisoimage is not installed";
    }
    fs::remove_all(disc);
    expectRefused(everyCommand(image, scratch),
                  "refused BDMV/PLAYLIST/00001.mpls: mark refers to a play item that does not exist");
}

// With -v the plug-in's reports still go to the plug-in's own printer
// (its "[Orvant]" lines), beside qohost's copy of the layer saying the same.
TEST_F(HostileDiscs, ThePluginsReportsStayThePluginsWithVerbose)
{
    makeDisc(false);
    guard_test::NavFile playlist(disc / guard_test::kPlaylist);
    playlist.set(playlist.mark(0), bdmv::mark::playItem, 0xFFFF);
    playlist.save();
    ProcessOutput run = runBounded({"-v", "info", locatorOf(disc, 1)});
    EXPECT_EQ(run.exitCode, 7) << run.err;
    const std::string refusal = "refused BDMV/PLAYLIST/00001.mpls: mark refers to a play item that does not exist";
    EXPECT_NE(run.err.find("[Orvant]: [bluray_guard"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("qohost: bluray_guard: " + refusal), std::string::npos) << run.err;
}

// A 5 GiB sparse file where the index or a playlist should be: refused by
// its size, never read whole.
TEST_F(HostileDiscs, SparseHugeFilesAreRefusedBySize)
{
    for (const char *file : {guard_test::kIndex, guard_test::kPlaylist}) {
        SCOPED_TRACE(file);
        makeDisc(false);
        fs::resize_file(disc / file, 5ull << 30);
        std::vector<CommandRun> runs = everyCommand(disc, scratch);
        if (std::string(file) == guard_test::kIndex) {
            expectPlays(runs);
        } else {
            expectRefused(runs, std::string("refused ") + file + ": larger than any such file of a real disc");
        }
        fs::remove_all(disc);
    }
}

} // namespace
