// qohost as a user meets it: one line on standard error and an exit code of
// its own for every kind of bad input, and the shape of what each command
// prints, on a generated disc read by real libbluray.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process_runner.h"
#include "test_discs.h"

namespace {

namespace fs = std::filesystem;
using namespace qohost_test;
using nlohmann::json;

class QohostCli : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        disc = new fs::path(presetDisc("basic"));
        truth = new mkdisc::Truth(truthOf(*disc));
    }
    static void TearDownTestSuite()
    {
        delete disc;
        delete truth;
    }
    static std::string locator(int playlist = -1) { return locatorOf(*disc, playlist); }

    static fs::path *disc;
    static mkdisc::Truth *truth;
};
fs::path *QohostCli::disc = nullptr;
mkdisc::Truth *QohostCli::truth = nullptr;

// The basic disc with its clip files gone: playlists and clip information
// are still there, the stream files are not.
fs::path discWithoutClips()
{
    return cachedDisc("basic-without-clips", [](const fs::path &dir) {
        mkdisc::writePreset("basic", dir);
        for (const auto &entry : fs::directory_iterator(dir / "BDMV" / "STREAM")) {
            fs::remove(entry.path());
        }
    });
}

TEST_F(QohostCli, EveryBadInputGetsOneLineAndItsOwnExitCode)
{
    fs::path scratch = scratchFolder("bad-input");
    fs::path textFile = scratch / "not-a-library.so";
    std::ofstream(textFile) << "not ELF\n";
    fs::path emptyFolder = scratch / "empty";
    fs::create_directories(emptyFolder);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *says; // a word the line must hold
    };
    const std::vector<Case> cases = {
        {{}, 2, "no command"},
        {{"info"}, 2, "no locator"},
        {{"seek", locator()}, 2, "--at"},
        {{"seek", locator(), "--at", "1:75"}, 2, "1:75"},
        {{"--plugin", (scratch / "absent.so").string(), "info", locator()}, 3, "absent.so"},
        {{"--plugin", textFile.string(), "info", locator()}, 3, "cannot load"},
        {{"--plugin", BLURAY_EXT_PATH, "info", locator()}, 4, "g_stFormat_entry"},
        {{"info", "BLURAY:" + disc->string()}, 5, "not a bluray: locator"},
        {{"info", disc->string()}, 5, "not a bluray: locator"},
        {{"info", "bluray:" + (scratch / "nowhere").string()}, 6, "no disc"},
        {{"info", "bluray:" + emptyFolder.string()}, 6, "no disc"},
        {{"info", locator(7)}, 7, "no playlist 7"},
        {{"play", locatorOf(discWithoutClips())}, 8, "cannot be read"},
        {{"play", locator(), "-o", (scratch / "no-such-folder" / "out.m2ts").string()}, 10, "cannot write"},
        {{"seek", locator(), "--at", "10", "-o", textFile.string()}, 10, "folder"},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const auto &a : c.args) {
            shown += a + " ";
        }
        ProcessOutput run = runQohost(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.err;
        auto errLines = lines(run.err);
        ASSERT_EQ(errLines.size(), 1u) << shown << "\n" << run.err;
        EXPECT_EQ(errLines[0].rfind("qohost: ", 0), 0u) << errLines[0];
        EXPECT_NE(errLines[0].find(c.says), std::string::npos) << shown << "\n" << errLines[0];
    }
}

TEST_F(QohostCli, ThumbsWithoutFfmpegFailsWithTheDecoderCode)
{
    ProcessOutput run = runProgram({"env", "QOHOST_FFMPEG=/nonexistent/ffmpeg", QOHOST_PATH, "seek", locator(),
                                    "--at", "10", "--thumbs", (scratchFolder("no-ffmpeg") / "s.png").string()});
    EXPECT_EQ(run.exitCode, 11);
    ASSERT_EQ(lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("ffmpeg"), std::string::npos);
}

TEST_F(QohostCli, HelpListsTheCommandsAndEveryExitCode)
{
    ProcessOutput run = runQohost({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.empty());
    for (const char *word : {"info LOCATOR", "play LOCATOR", "seek LOCATOR", "--thumbs", "--plugin", "-v"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    for (int code = 0; code <= 11; ++code) {
        std::string row = (code < 10 ? "  " : " ") + std::to_string(code) + "  ";
        EXPECT_NE(run.out.find(row), std::string::npos) << "exit code " << code;
    }
}

TEST_F(QohostCli, VerboseTurnsThePluginDiagnosticsOn)
{
    // The plug-in's probe reports the refused locator, to standard output.
    ProcessOutput quiet = runQohost({"info", "BLURAY:/x"});
    ProcessOutput loud = runQohost({"-v", "info", "BLURAY:/x"});
    EXPECT_EQ(quiet.exitCode, 5);
    EXPECT_EQ(loud.exitCode, 5);
    EXPECT_TRUE(quiet.out.empty()) << quiet.out;
    EXPECT_NE(loud.out.find("not bluray protocol"), std::string::npos) << loud.out;
}

TEST_F(QohostCli, InfoPrintsTheTitleAndItsStreamsAsATable)
{
    const mkdisc::PlaylistTruth &title = truth->playlists.front();
    ProcessOutput run = runQohost({"info", locator()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    auto out = lines(run.out);
    auto has = [&](const std::string &text) {
        for (const auto &line : out) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has("size      " + std::to_string(title.size) + " bytes")) << run.out;
    EXPECT_TRUE(has("duration  0:03:20.000")) << run.out; // the basic title's 200 s
    EXPECT_TRUE(has("playlist  00001.mpls")) << run.out;
    EXPECT_TRUE(has("programmes 1")) << run.out;
    // PID in hex and decimal, codec, size and frame rate as 23.976.
    EXPECT_TRUE(has("video     0x1011 (4113)")) << run.out;
    EXPECT_TRUE(has("H.264")) << run.out;
    EXPECT_TRUE(has("1920x1080, 23.976 fps")) << run.out;
    EXPECT_TRUE(has("audio     0x1100 (4352)")) << run.out;
    EXPECT_TRUE(has("48000 Hz, 6 ch, eng")) << run.out;
    EXPECT_TRUE(has("subtitle  0x1200 (4608)")) << run.out;
    EXPECT_TRUE(has("PGS")) << run.out;
}

TEST_F(QohostCli, InfoJsonCarriesTheSameFacts)
{
    const mkdisc::PlaylistTruth &title = truth->playlists.front();
    ProcessOutput run = runQohost({"info", locator(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json info = json::parse(run.out);
    EXPECT_EQ(info["locator"], locator());
    EXPECT_EQ(info["playlist"], title.number);
    EXPECT_EQ(info["streamType"], "TS");
    EXPECT_EQ(info["size"], title.size);
    EXPECT_EQ(info["durationMs"], title.duration * 1000 / 90000);
    EXPECT_EQ(info["duration"], "0:03:20.000");
    ASSERT_EQ(info["programmes"].size(), 1u);
    const json &video = info["programmes"][0]["video"];
    EXPECT_EQ(video["pid"], 0x1011);
    EXPECT_EQ(video["fps"], "23.976");
    EXPECT_EQ(video["fpsDecimal"], 976);
    EXPECT_EQ(info["programmes"][0]["audio"][0]["language"], "eng");
    EXPECT_EQ(info["programmes"][0]["subtitles"][0]["kind"], "PGS");
}

TEST_F(QohostCli, PlayEndsOnOneSummaryLineOffATerminal)
{
    const mkdisc::PlaylistTruth &title = truth->playlists.front();
    ProcessOutput run = runQohost({"play", locator()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << "no progress bar off a terminal: " << run.err;
    auto out = lines(run.out);
    ASSERT_EQ(out.size(), 1u) << run.out;
    EXPECT_EQ(out[0].rfind("played " + std::to_string(title.size) + " bytes in ", 0), 0u) << out[0];
    EXPECT_NE(out[0].find("(100.0% of the title's"), std::string::npos) << out[0];
    EXPECT_NE(out[0].find("MB/s, discarded"), std::string::npos) << out[0];

    run = runQohost({"play", locator(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json summary = json::parse(run.out);
    EXPECT_EQ(summary["bytes"], title.size);
    EXPECT_EQ(summary["titleSize"], title.size);
    EXPECT_EQ(summary["chunks"], (title.size + 0x12000 - 1) / 0x12000); // 384-packet chunks, the last one short
    EXPECT_TRUE(summary["output"].is_null());
}

TEST_F(QohostCli, SeekPrintsOneRowPerTime)
{
    fs::path frames = scratchFolder("seek-rows");
    ProcessOutput run = runQohost({"seek", locator(), "--at", "10,1:00", "-o", frames.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto out = lines(run.out);
    ASSERT_EQ(out.size(), 3u) << run.out;
    for (const char *column : {"asked", "pid", "bytes", "stamp", "PES PTS", "off ms", "gathered at", "next chunk"}) {
        EXPECT_NE(out[0].find(column), std::string::npos) << column;
    }
    EXPECT_EQ(out[1].rfind("0:00:10.000   0x1011 (4113)", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind("0:01:00.000   0x1011 (4113)", 0), 0u) << out[2];
    EXPECT_TRUE(fs::exists(frames / "seek-00-10000ms.m2ts"));
    EXPECT_TRUE(fs::exists(frames / "seek-01-60000ms.m2ts"));

    run = runQohost({"seek", locator(), "--at", "10,1:00", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json rows = json::parse(run.out);
    ASSERT_EQ(rows.size(), 2u);
    for (const json &row : rows) {
        EXPECT_EQ(row["seekResult"], 0);
        EXPECT_EQ(row["frame"]["pid"], 0x1011);
        EXPECT_EQ(row["frame"]["stampMs"], row["askedMs"]);
        EXPECT_TRUE(row["frame"]["keyFrame"]);
        EXPECT_GT(row["frame"]["length"].get<int>(), 0);
        EXPECT_EQ(row["frame"]["length"].get<int>() % 192, 0);
        EXPECT_EQ(row["nextChunk"], 0x12000);
    }
}

TEST_F(QohostCli, SeekOnAStreamWithoutPacketsGivesAnEmptyFrame)
{
    ProcessOutput run = runQohost({"seek", locator(), "--at", "30", "--stream", "0x0FFF", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json rows = json::parse(run.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["frame"]["length"], 0);
    EXPECT_EQ(rows[0]["frame"]["pid"], -1);
    EXPECT_FALSE(rows[0]["frame"].contains("pesPts"));
}

} // namespace
