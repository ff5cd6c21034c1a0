// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost as a user meets it: one line on standard error and an exit code of
// its own for every kind of bad input, and the shape of what each command
// prints, on a generated disc read by real libbluray.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bdmv_units.h"
#include "file_bytes.h"
#include "process_runner.h"
#include "test_discs.h"

namespace {

namespace fs = std::filesystem;
using namespace qohost_test;
using nlohmann::json;

// The tests share one generated basic disc and the truth recorded for it, since making a disc anew
// for each test would only repeat work. Both are static because gtest builds a new fixture object
// per test. They are to be treated as read-only: a test that needs a changed disc makes its own
// under another name through cachedDisc, so its damage cannot reach the other tests.
class QohostCli : public ::testing::Test {
protected:
    // gtest calls this once, before the first test of the suite. The disc has to come first,
    // because truthOf is given its path.
    static void SetUpTestSuite()
    {
        disc = new fs::path(presetDisc("basic"));
        truth = new mkdisc::Truth(truthOf(*disc));
    }
    // Frees the two heap objects and leaves the disc's folder alone. The pointers are not reset,
    // so nothing may use them again until SetUpTestSuite has assigned new ones.
    static void TearDownTestSuite()
    {
        delete disc;
        delete truth;
    }
    // Dereferences disc, so it works only between suite set-up and tear-down; the case tables that
    // call it are therefore built inside the test bodies. The default -1 means that no playlist is
    // named: info on locator() is expected to be silent, while a literal '?playlist=-1' brings a
    // warning.
    static std::string locator(int playlist = -1) { return locatorOf(*disc, playlist); }

    static fs::path *disc;
    static mkdisc::Truth *truth;
};
// Null until SetUpTestSuite runs, so a namespace-scope initializer must not call locator().
fs::path *QohostCli::disc = nullptr;
mkdisc::Truth *QohostCli::truth = nullptr;

// The basic disc with its clip files gone: playlists and clip information
// are still there, the stream files are not.
fs::path discWithoutClips()
{
    // The preset is written in full before anything is taken away, so what is left is a consistent
    // disc that lacks only its streams.
    return cachedDisc("basic-without-clips", [](const fs::path &dir) {
        mkdisc::writePreset("basic", dir);
        // Only the entries go and the STREAM folder stays, so play gets as far as opening the clip
        // and fails on 00001.m2ts itself with exit code 8.
        for (const auto &entry : fs::directory_iterator(dir / "BDMV" / "STREAM")) {
            fs::remove(entry.path());
        }
    });
}

// The basic disc with the signature of its playlist overwritten.
fs::path discWithBrokenPlaylist()
{
    return cachedDisc("basic-broken-playlist", [](const fs::path &dir) {
        mkdisc::writePreset("basic", dir);
        // Opening with in and out together keeps the existing bytes; out alone would cut the file
        // to nothing first. The write then lands at offset 0 and replaces exactly four bytes, so
        // the rest of the playlist is intact and the refusal must come from the signature.
        std::fstream file(dir / "BDMV" / "PLAYLIST" / "00001.mpls", std::ios::in | std::ios::out | std::ios::binary);
        file.write("XXXX", 4);
    });
}

// Each row runs qohost once with a single mistake in an otherwise good command line, so the exit
// code can be put down to that mistake. The check has three parts: the code, exactly one line on
// standard error, and a telling piece of text in that line.
TEST_F(QohostCli, EveryBadInputGetsOneLineAndItsOwnExitCode)
{
    fs::path scratch = scratchFolder("bad-input");
    // One text file plays three parts in the table: a plug-in that is no library (code 3), a file
    // in the middle of a disc path (code 6, "Not a directory") and an output folder name already
    // taken by a file (code 10).
    fs::path textFile = scratch / "not-a-library.so";
    // The unnamed stream closes at the end of this statement, so the text is on disk before any
    // qohost process starts.
    std::ofstream(textFile) << "not ELF\n";
    fs::path emptyFolder = scratch / "empty";
    // This folder must exist: an existing empty folder is answered with "no disc", a name that is
    // not there with the system's "No such file or directory".
    fs::create_directories(emptyFolder);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *says; // a word the line must hold
    };
    // The rows naming absent.so, nowhere and no-such-folder count on the test not creating them.
    // The row with BLURAY_EXT_PATH needs a library that does load but has no g_stFormat_entry; one
    // that failed to load would give code 3 instead of 4.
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
        {{"info", "bluray:" + (scratch / "nowhere").string()}, 6, "No such file or directory"},
        {{"info", "bluray:" + (textFile / "disc").string()}, 6, "Not a directory"},
        {{"--plugin", "", "info", locator()}, 2, "--plugin needs a file name"},
        {{"list", "bluray:" + (scratch / "nowhere").string()}, 6, "No such file or directory"},
        {{"list", disc->string()}, 5, "not a bluray: locator"},
        {{"timeline", locator(), "-o", (scratch / "no-such-folder" / "t.svg").string()}, 10, "cannot write"},
        {{"info", locatorOf(discWithBrokenPlaylist(), 1)}, 7, "refused BDMV/PLAYLIST/00001.mpls: not a playlist"},
        {{"info", "bluray:" + emptyFolder.string()}, 6, "no disc"},
        {{"info", locator(7)}, 7, "no playlist 7 (BDMV/PLAYLIST/00007.mpls: No such file or directory)"},
        {{"play", locatorOf(discWithoutClips())}, 8, "00001.m2ts: No such file or directory"},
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
        // An ASSERT, because the next lines read errLines[0], which does not exist when qohost
        // said nothing. It ends the whole test, so the rows after a failing one are not run.
        ASSERT_EQ(errLines.size(), 1u) << shown << "\n" << run.err;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the line begins with the prefix.
        EXPECT_EQ(errLines[0].rfind("qohost: ", 0), 0u) << errLines[0];
        EXPECT_NE(errLines[0].find(c.says), std::string::npos) << shown << "\n" << errLines[0];
    }
}

// The titles disc with only its 120 s playlist 0: no title of 3 minutes.
fs::path discWithoutLongTitles()
{
    return cachedDisc("short-titles-only", [](const fs::path &dir) {
        mkdisc::DiscDesc desc = mkdisc::presetDescription("titles");
        // The description is cut down before the disc is written, so the disc is made with one
        // playlist rather than having files deleted from it afterwards. At 120 s that title is
        // below the 180 s that info asks for when the locator names no playlist.
        std::erase_if(desc.playlists, [](const mkdisc::PlaylistDesc &p) { return p.number != 0; });
        mkdisc::writeDisc(desc, dir);
    });
}

// Ordinary mistakes, typed as a user types them: the exit code and the first
// line of standard error, which says what the tools make of it and the next step.
TEST_F(QohostCli, AMistakeIsAnsweredWithTheNextStep)
{
    const std::string d = disc->string();
    const std::string clip = d + "/BDMV/STREAM/00001.m2ts";
    const std::string shortDisc = discWithoutLongTitles().string();
    const fs::path scratch = scratchFolder("mistakes");
    // Two ways of not being a disc: photos has a file but no BDMV folder, and empty has a BDMV
    // folder with no index.bdmv in it. Each has its own message in the table.
    const std::string notDisc = (scratch / "photos").string(), emptyBdmv = (scratch / "empty").string();
    fs::create_directories(notDisc);
    std::ofstream(notDisc + "/photo.jpg") << "not a disc\n";
    fs::create_directories(emptyBdmv + "/BDMV");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string firstLine;
    };
    // A warning may come first with any exit code. '?playlist=1x' is read as 1 and succeeds with
    // 0; '?playlist=abc' is read as 0, which this disc does not have, so the warning is followed
    // by code 7. '?playlist=' ends in the longest title, yet '?playlist=&' is read as playlist 0.
    // An empty firstLine asks for silence. The /proc/x row works for root too, since new folders
    // cannot be made in /proc.
    const std::vector<Case> cases = {
        {{"info", d}, 5, "qohost: not a bluray: locator: '" + d + "' (did you mean bluray:" + d + "?)"},
        {{"list", d + "/BDMV"},
         5,
         "qohost: not a bluray: locator: '" + d + "/BDMV' (did you mean bluray:" + d + "/BDMV?)"},
        {{"info", "bluray:" + clip},
         6,
         "qohost: '" + clip + "' is a transport stream, not a disc: make one with mkdisc --from-ts " + clip + " DIR"},
        {{"list", "bluray:" + clip},
         6,
         "qohost: '" + clip + "' is a transport stream, not a disc: make one with mkdisc --from-ts " + clip + " DIR"},
        {{"info", "bluray:" + d + "?playlist=abc"},
         7,
         "qohost: warning: '?playlist=abc' is not a number: the plug-in reads digits and finds none, so it plays "
         "playlist 0"},
        {{"info", "bluray:" + d + "?playlist=1x"},
         0,
         "qohost: warning: '?playlist=1x': the plug-in reads 1 and ignores 'x', so it plays playlist 1"},
        {{"info", "bluray:" + d + "?playlst=1"},
         0,
         "qohost: warning: the plug-in ignores 'playlst=1' in the locator (the one key it knows is 'playlist'), so "
         "it plays the longest title"},
        {{"play", "bluray:" + d + "?playlist=1&angle=2"},
         0,
         "qohost: warning: the plug-in ignores 'angle=2' in the locator (the one key it knows is 'playlist'), so it "
         "plays playlist 1"},
        {{"info", "bluray:" + d + "?playlist=-1"},
         0,
         "qohost: warning: '?playlist=-1' is below 0: the plug-in plays the longest title"},
        {{"info", "bluray:" + d + "?playlist="},
         0,
         "qohost: warning: '?playlist=' names no number: the plug-in plays the longest title (give ?playlist=N)"},
        {{"info", "bluray:" + d + "?playlist=100000"},
         7,
         "qohost: the plug-in takes playlist numbers 0 to 99999: 'bluray:" + d + "?playlist=100000'"},
        {{"info", "bluray:" + d + "?playlist=-100000"},
         7,
         "qohost: the plug-in takes playlist numbers 0 to 99999: 'bluray:" + d + "?playlist=-100000'"},
        {{"info", "bluray:" + d + "?playlist=&"},
         7,
         "qohost: warning: '?playlist=' is not a number: the plug-in reads digits and finds none, so it plays "
         "playlist 0"},
        {{"play", "bluray:" + d + "?playlist=99999999999"},
         7,
         "qohost: the plug-in takes playlist numbers 0 to 99999: 'bluray:" + d + "?playlist=99999999999'"},
        {{"info", "bluray:" + shortDisc},
         7,
         "qohost: the disc at '" + shortDisc +
             "' lists no title of 3 minutes or more; its playlists: 00000 (0:02:00.000); bluray:" + shortDisc +
             "?playlist=0 plays the longest"},
        {{"info", "bluray:" + d + "/BDMV"}, 0, ""},
        {{"list", "bluray:" + d + "/BDMV"}, 0, ""},
        {{"info", "bluray:" + notDisc},
         6,
         "qohost: no disc at '" + notDisc + "': no BDMV folder in it (a disc folder holds BDMV/index.bdmv)"},
        {{"list", "bluray:" + emptyBdmv}, 6, "qohost: no disc at '" + emptyBdmv + "': no BDMV/index.bdmv in it"},
        {{"info", "bluray:" + emptyBdmv + "/BDMV"},
         6,
         "qohost: no disc at '" + emptyBdmv + "/BDMV': no index.bdmv in it"},
        {{"info", "bluray:" + d + "/BDMV/index.bdmv"},
         6,
         "qohost: '" + d + "/BDMV/index.bdmv' is a file of the disc at '" + d +
             "', not a disc (did you mean bluray:" + d + "?)"},
        {{"list", "bluray:" + notDisc + "/photo.jpg"},
         6,
         "qohost: no disc at '" + notDisc + "/photo.jpg': a file, and not a UDF image of a disc"},
        {{"info", "bluray:" + d + "?playlist=7"},
         7,
         "qohost: the disc at '" + d +
             "' has no playlist 7 (BDMV/PLAYLIST/00007.mpls: No such file or directory); qohost list bluray:" + d +
             " shows the disc's playlists"},
        {{"timeline", locator(), "-o", "x.jpg"},
         2,
         "qohost: timeline draws FILE.svg or FILE.png, not 'x.jpg' (see qohost --help)"},
        {{"seek", locator(), "--at", "10", "-o", "/proc/x"},
         10,
         "qohost: cannot make the folder /proc/x: No such file or directory"},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const auto &a : c.args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        ProcessOutput run = runQohost(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        auto errLines = lines(run.err);
        // Silence counts as an empty first line here, which lets the rows without a message share
        // the check and avoids reading errLines[0] when there is none.
        EXPECT_EQ(errLines.empty() ? "" : errLines[0], c.firstLine) << run.err;
        EXPECT_LE(errLines.size(), 2u) << "a warning and at most one error line, no library noise\n" << run.err;
    }
}

// info and list read a disc named by its BDMV folder as the disc itself.
TEST_F(QohostCli, InfoAndListTreatTheBdmvFolderAsTheDisc)
{
    // Each command runs twice, once on the disc folder and once on its BDMV folder, and the two
    // JSON results are compared whole, so a new field is covered without touching this test.
    for (const char *command : {"info", "list"}) {
        SCOPED_TRACE(command);
        ProcessOutput whole = runQohost({command, locator(), "--json"});
        ProcessOutput bdmv = runQohost({command, "bluray:" + (*disc / "BDMV").string(), "--json"});
        ASSERT_EQ(bdmv.exitCode, 0) << bdmv.err;
        json a = json::parse(whole.out), b = json::parse(bdmv.out);
        // These fields repeat how the disc was named, so they rightly differ between the two runs.
        // Erasing a key an object does not have does nothing, which lets one list serve both
        // commands. A new field that holds the path or locator has to be added here.
        for (const char *named : {"disc", "locator", "fileName"}) {
            a.erase(named);
            b.erase(named);
        }
        EXPECT_EQ(a, b);
    }
}

// Root reads every file whatever its mode: as root, qohost runs as nobody
// here (setpriv), else the test cannot tell.
std::optional<ProcessOutput> runQohostUnprivileged(const std::vector<std::string> &args)
{
    // The command is put together as a list, so that setpriv can go in front of it when needed. An
    // empty result means that the test cannot be made on this machine, and the caller must skip
    // rather than fail.
    std::vector<std::string> argv = qohostCommand();
    argv.insert(argv.end(), args.begin(), args.end());
    if (geteuid() == 0) {
        if (!haveProgram("setpriv")) {
            return std::nullopt;
        }
        // Inserted at the front, setpriv becomes the program and qohost with its arguments becomes
        // what it runs. The groups are cleared as well, because the supplementary groups of root
        // would otherwise stay with the process and could still grant access.
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    return runProgram(argv);
}

// The index and the playlist stay readable, so the disc opens and the trouble appears only when
// play reaches the clip. The code is 8, as for a missing clip; only the system's reason in the
// text tells the two apart.
TEST_F(QohostCli, AnUnreadableClipIsNamedWithTheSystemsReason)
{
    fs::path locked = cachedDisc("basic-locked-clip", [](const fs::path &dir) {
        mkdisc::writePreset("basic", dir);
        // The mode is changed last, after the preset has written the file.
        fs::permissions(dir / "BDMV" / "STREAM" / "00001.m2ts", fs::perms::none);
    });
    auto run = runQohostUnprivileged({"play", locatorOf(locked)});
    if (!run) {
        GTEST_SKIP() << "root reads unreadable files, and setpriv is not installed";
    }
    EXPECT_EQ(run->exitCode, 8) << run->err;
    EXPECT_NE(run->err.find("00001.m2ts: Permission denied"), std::string::npos) << run->err;
}

// A playlist the system will not open: its reason, and that the title list lost it.
TEST_F(QohostCli, AnUnreadablePlaylistIsNamedWithTheSystemsReason)
{
    // The same lost playlist is an error for one command and a warning for the other: info has no
    // long title left to choose and ends with 7, while list can still print what remains and ends
    // with 0.
    fs::path locked = cachedDisc("basic-locked-playlist", [](const fs::path &dir) {
        mkdisc::writePreset("basic", dir);
        fs::permissions(dir / "BDMV" / "PLAYLIST" / "00001.mpls", fs::perms::none);
    });
    auto info = runQohostUnprivileged({"info", locatorOf(locked)});
    auto list = runQohostUnprivileged({"list", locatorOf(locked)});
    if (!info || !list) {
        GTEST_SKIP() << "root reads unreadable files, and setpriv is not installed";
    }
    EXPECT_EQ(info->exitCode, 7) << info->err;
    // Compared whole, with its line end, so any additional line on standard error fails the test
    // too.
    EXPECT_EQ(info->err, "qohost: the disc at '" + locked.string() +
                             "' lists no title of 3 minutes or more (the title list lost BDMV/PLAYLIST/00001.mpls: "
                             "Permission denied)\n");
    EXPECT_EQ(list->exitCode, 0) << list->err;
    EXPECT_EQ(list->err, "qohost: warning: refused BDMV/PLAYLIST/00001.mpls: Permission denied\n");
}

TEST_F(QohostCli, ThumbsWithoutFfmpegFailsWithTheDecoderCode)
{
    // Setting the variable through env changes it for this one child and leaves the test process's
    // own environment as it was. The path does not exist, so the outcome is the same whether or
    // not ffmpeg is installed.
    ProcessOutput run = runProgram({"env", "QOHOST_FFMPEG=/nonexistent/ffmpeg", QOHOST_PATH, "seek", locator(), "--at",
                                    "10", "--thumbs", (scratchFolder("no-ffmpeg") / "s.png").string()});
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
    for (const char *word :
         {"list bluray:PATH", "timeline LOCATOR", "-o FILE", "standard output", "byte, any", "not a byte seek"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    // The help is expected to right-align the codes in three columns with two spaces after them: 3
    // is looked for as "  3  " and 12 as " 12  ". The spaces in front keep code 1 from being found
    // at the end of 11. A new exit code means raising the bound of this loop.
    for (int code = 0; code <= 15; ++code) {
        std::string row = (code < 10 ? "  " : " ") + std::to_string(code) + "  ";
        EXPECT_NE(run.out.find(row), std::string::npos) << "exit code " << code;
    }
}

TEST_F(QohostCli, VerboseTurnsThePluginDiagnosticsOnAndSendsThemToStandardError)
{
    // The plug-in's probe reports the refused locator; it prints on
    // standard output, which qohost keeps for results.
    ProcessOutput quiet = runQohost({"info", "BLURAY:/x"});
    // The same refused locator is run with and without -v, so the only difference allowed is the
    // diagnostic on standard error. The path /x need not exist: code 5 is about the form of the
    // locator, whereas a missing disc would give 6.
    ProcessOutput loud = runQohost({"-v", "info", "BLURAY:/x"});
    EXPECT_EQ(quiet.exitCode, 5);
    EXPECT_EQ(loud.exitCode, 5);
    EXPECT_TRUE(quiet.out.empty()) << quiet.out;
    EXPECT_TRUE(loud.out.empty()) << loud.out;
    EXPECT_EQ(quiet.err.find("not bluray protocol"), std::string::npos) << quiet.err;
    EXPECT_NE(loud.err.find("not bluray protocol"), std::string::npos) << loud.err;
}

// What a row expects on standard output: nothing at all, some text that is not valid JSON, one
// valid JSON document, or the exact bytes of the title's clip.
enum class Out { nothing, text, json, title };

// Every command line: its exit code, what standard output carries, and the
// lines standard error carries (warnings and summaries; never results).
TEST_F(QohostCli, ResultsGoToStandardOutputAndEverythingElseToStandardError)
{
    const mkdisc::PlaylistTruth &title = truth->playlists.front();
    fs::path scratch = scratchFolder("streams");
    fs::path damaged = presetDisc("damaged");
    std::string svg = (scratch / "t.svg").string();
    // The largest size_t, a number of lines no run can reach, marks rows whose line count is left
    // open, such as those where -v adds plug-in diagnostics.
    constexpr size_t any = size_t(-1);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        Out out;
        std::vector<std::string> errHas;
        size_t errLines;
    };
    const std::string size = std::to_string(title.size);
    // With '-o -' the title itself takes standard output, so the summary moves to standard error,
    // even as JSON. Codes 14 and 15 still come with printed results. In the damaged row the clip
    // is cut at 1200100 bytes, which is 195 units of 6144 bytes and 2020 left over; 195 * 6144 =
    // 1198080 is where the title ends. The time 3:20 is exactly the 200 s length, so it checks
    // that the end itself counts as past the title.
    const std::vector<Case> cases = {
        {{"--help"}, 0, Out::text, {}, 0},
        {{"info", locator()}, 0, Out::text, {}, 0},
        {{"info", locator(), "--json"}, 0, Out::json, {}, 0},
        {{"-v", "info", locator(), "--json"}, 0, Out::json, {"use orvant bluray protocol"}, any},
        {{"list", locator()}, 0, Out::text, {}, 0},
        {{"list", locator(), "--json"}, 0, Out::json, {}, 0},
        {{"play", locator()}, 0, Out::nothing, {"played " + size + " bytes", "discarded"}, 1},
        {{"play", locator(), "--json"}, 0, Out::json, {}, 0},
        {{"play", locator(), "-o", "-"}, 0, Out::title, {"played " + size + " bytes", "to standard output"}, 1},
        {{"-v", "play", locator(), "-o", "-"}, 0, Out::title, {"use orvant bluray protocol", "played"}, any},
        {{"play", locator(), "-o", "-", "--json"}, 0, Out::title, {"\"bytes\": " + size}, any},
        {{"play", locatorOf(damaged, 2)},
         12,
         Out::nothing,
         {"qohost: warning: the title ended after 1198080 of its 1873920 bytes", "00002.m2ts: cut short, 1200100"},
         2},
        {{"seek", locator(), "--at", "10"}, 0, Out::text, {}, 0},
        {{"seek", locator(), "--at", "10", "--json"}, 0, Out::json, {}, 0},
        {{"seek", locator(), "--at", "10", "--stream", "0x0FFF"},
         14,
         Out::text,
         {"qohost: warning: PID 0x0FFF (4095) is not in the catalogue", "gave no frame"},
         2},
        {{"seek", locator(), "--at", "10,3:20", "--json"},
         15,
         Out::json,
         {"qohost: warning: 0:03:20.000 is at or past the title's end (0:03:20.000)"},
         1},
        {{"timeline", locator(), "-o", svg}, 0, Out::text, {}, 0},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const auto &a : c.args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        ProcessOutput run = runQohost(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        switch (c.out) {
        case Out::nothing:
            EXPECT_TRUE(run.out.empty()) << run.out;
            break;
        case Out::text:
            EXPECT_FALSE(run.out.empty());
            // A table that happened to parse as JSON would mean that the two output forms had been
            // mixed up, so text is checked by what it must not be.
            EXPECT_FALSE(json::accept(run.out)) << run.out;
            break;
        case Out::json:
            EXPECT_TRUE(json::accept(run.out)) << run.out;
            break;
        case Out::title:
            EXPECT_EQ(run.out.size(), title.size);
            // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary strings on a
            // mismatch.
            EXPECT_TRUE(run.out == qo_test::fileText(*disc / "BDMV" / "STREAM" / "00001.m2ts"))
                << "the title, byte for byte";
            break;
        }
        for (const std::string &text : c.errHas) {
            EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
        }
        if (c.errLines != any) {
            EXPECT_EQ(lines(run.err).size(), c.errLines) << run.err;
        }
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "no ANSI codes off a terminal";
    }
}

// A seek on a stream the catalogue lists but the title does not carry: the
// AC-3 core the plug-in makes up for a TrueHD stream.
TEST_F(QohostCli, ASeekWithoutAFrameHasItsOwnCode)
{
    std::string catalogue = locatorOf(presetDisc("catalogue"));
    json info = json::parse(runQohost({"info", catalogue, "--json"}).out);
    // Starts as null so that a catalogue without a made-up stream is caught by the ASSERT below
    // the loop and not mistaken for a PID.
    json core = nullptr;
    for (const json &audio : info["programmes"][0]["audio"]) {
        if (audio["madeUp"].get<bool>()) {
            core = audio["pid"];
        }
    }
    ASSERT_FALSE(core.is_null()) << info.dump(1);
    // The PID goes in as decimal here, while other tests pass 0x0FFF: --stream takes both forms.
    // Because the catalogue lists this PID, there is no "not in the catalogue" warning, which
    // leaves one line and code 13 instead of two lines and 14.
    ProcessOutput run = runQohost({"seek", catalogue, "--at", "30", "--stream", std::to_string(core.get<int>())});
    EXPECT_EQ(run.exitCode, 13) << run.err;
    ASSERT_EQ(lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("qohost: warning: the seek to 0:00:30.000 gave no frame"), std::string::npos) << run.err;
}

TEST_F(QohostCli, InfoPrintsTheTitleAndItsStreamsAsATable)
{
    const mkdisc::PlaylistTruth &title = truth->playlists.front();
    ProcessOutput run = runQohost({"info", locator()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    auto out = lines(run.out);
    // Looks for the text within single lines, so a match cannot run across a line end. The spaces
    // inside a searched text count: "size      " also fixes the width of the label column.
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
    // Four chapters one minute apart fit the 200 s title; the last one, at 3:00, is 20 s long.
    EXPECT_TRUE(has("chapters  4: 0:00:00.000 0:01:00.000 0:02:00.000 0:03:00.000")) << run.out;
}

// The catalogue preset holds codes the catalogue cannot turn into values,
// a second video stream, kinds it does not carry and TrueHD; manystreams
// holds 40 audio and 40 subtitle streams.
TEST_F(QohostCli, InfoSaysUnknownAndNamesWhatTheCatalogueLeavesOut)
{
    ProcessOutput run = runQohost({"info", locatorOf(presetDisc("catalogue"))});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char *text : {"192000 Hz, ch unknown, eng, AC-3 core 0x1A02 (6658)", "E-AC-3        Hz unknown, 6 ch",
                             "core of 0x1105 (4357), made-up PID (not on the disc)",
                             "0x1012 (4114)   coding type 0x1B: a second video stream",
                             "0x1400 (5120)   coding type 0x91: a kind the catalogue does not carry"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
    // A value that is not known must not be printed as zero. The leading space matters: "48000 Hz"
    // contains "0 Hz", but not " 0 Hz".
    EXPECT_EQ(run.out.find(" 0 Hz"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(" 0 ch"), std::string::npos) << run.out;

    json info = json::parse(runQohost({"info", locatorOf(presetDisc("catalogue")), "--json"}).out);
    const json &audio = info["programmes"][0]["audio"];
    // The indexes follow the order of the audio streams in the catalogue preset, so a stream added
    // before them shifts these checks. The reference is const, and indexing a const json past its
    // end is undefined, so the entries must exist.
    EXPECT_TRUE(audio[5]["channels"].is_null()) << audio[5];
    EXPECT_TRUE(audio[6]["sampleRate"].is_null()) << audio[6];
    EXPECT_EQ(audio[11]["madeUp"], true);
    EXPECT_EQ(audio[0]["madeUp"], false);

    json many = json::parse(runQohost({"info", locatorOf(presetDisc("manystreams")), "--json"}).out);
    size_t audioLeft = 0, subtitlesLeft = 0;
    for (const json &stream : many["leftOut"]) {
        // The comparison gives a bool, which adds 1 for a match and 0 otherwise, so each counter
        // holds the number of streams left out for that reason.
        audioLeft += stream["why"].get<std::string>().find("audio stream past the 32") != std::string::npos;
        subtitlesLeft += stream["why"].get<std::string>().find("subtitle stream past the 32") != std::string::npos;
    }
    // Of the 40 streams of each kind 32 are kept, so 8 must be named as left out.
    EXPECT_EQ(audioLeft, 40u - 32u);
    EXPECT_EQ(subtitlesLeft, 40u - 32u);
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
    // The truth holds the duration in clock ticks and the JSON in milliseconds; for this title the
    // result is 200000, the same 3:20 that the next line expects as text.
    EXPECT_EQ(info["durationMs"], title.duration / bdmv::kTicksPerMs);
    EXPECT_EQ(info["duration"], "0:03:20.000");
    ASSERT_EQ(info["programmes"].size(), 1u);
    const json &video = info["programmes"][0]["video"];
    EXPECT_EQ(video["pid"], 0x1011);
    EXPECT_EQ(video["fps"], 23.976);
    ASSERT_EQ(info["chapters"].size(), 4u);
    EXPECT_EQ(info["chapters"][1]["startMs"], 60000);
    // The digits after the point of 23.976, carried as a whole number beside fps.
    EXPECT_EQ(video["fpsDecimal"], 976);
    EXPECT_EQ(info["programmes"][0]["audio"][0]["language"], "eng");
    EXPECT_EQ(info["programmes"][0]["subtitles"][0]["kind"], "PGS");
}

TEST_F(QohostCli, PlayEndsOnOneSummaryLineOffATerminal)
{
    const mkdisc::PlaylistTruth &title = truth->playlists.front();
    ProcessOutput run = runQohost({"play", locator()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    auto out = lines(run.err);
    ASSERT_EQ(out.size(), 1u) << run.out;
    // Only the start of the line and two later pieces are checked, because the elapsed time and
    // the speed between them change from run to run.
    EXPECT_EQ(out[0].rfind("played " + std::to_string(title.size) + " bytes in ", 0), 0u) << out[0];
    EXPECT_NE(out[0].find("(100.0% of the title's"), std::string::npos) << out[0];
    EXPECT_NE(out[0].find("MB/s, discarded"), std::string::npos) << out[0];

    run = runQohost({"play", locator(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json summary = json::parse(run.out);
    EXPECT_EQ(summary["bytes"], title.size);
    EXPECT_EQ(summary["titleSize"], title.size);
    // Division rounded up: 0x12000 is 73728, or 384 packets of 192 bytes. A title of 73728 bytes
    // would be one chunk and one of 73729 bytes two.
    EXPECT_EQ(summary["chunks"], (title.size + 0x12000 - 1) / 0x12000); // 384-packet chunks, the last one short
    EXPECT_TRUE(summary["output"].is_null());
    EXPECT_EQ(summary["complete"], true);
}

TEST_F(QohostCli, SeekPrintsOneRowPerTime)
{
    fs::path frames = scratchFolder("seek-rows");
    ProcessOutput run = runQohost({"seek", locator(), "--at", "10,1:00", "-o", frames.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto out = lines(run.out);
    // One heading and one row for each of the two times. It has to be an ASSERT, since out[1] and
    // out[2] are read below.
    ASSERT_EQ(out.size(), 3u) << run.out;
    for (const char *column : {"asked", "pid", "bytes", "stamp", "PES PTS", "off ms", "gathered at", "next chunk"}) {
        EXPECT_NE(out[0].find(column), std::string::npos) << column;
    }
    EXPECT_EQ(out[1].rfind("0:00:10.000   0x1011 (4113)", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind("0:01:00.000   0x1011 (4113)", 0), 0u) << out[2];
    // The file name is built from the seek's place in the list, counted from 00, and the time
    // asked for in milliseconds, so 1:00 becomes 60000ms.
    EXPECT_TRUE(fs::exists(frames / "seek-00-10000ms.m2ts"));
    EXPECT_TRUE(fs::exists(frames / "seek-01-60000ms.m2ts"));

    run = runQohost({"seek", locator(), "--at", "10,1:00", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json result = json::parse(run.out);
    EXPECT_EQ(result["stream"], 0x1011);
    EXPECT_EQ(result["flag"], "normal");
    EXPECT_EQ(result["durationMs"], 200000);
    EXPECT_TRUE(result["contactSheet"].is_null());
    const json &rows = result["seeks"];
    ASSERT_EQ(rows.size(), 2u);
    for (const json &row : rows) {
        EXPECT_TRUE(row["file"].is_null()) << "no -o: no files named";
        EXPECT_TRUE(row["frame"]["offsetMs"].is_number());
        // Both times are expected to be hit exactly: the offset is +0 ms, and below, the frame's
        // stamp equals the time asked for and it is a key frame. The expected text is chosen by
        // askedMs, so a third time in --at would need its own branch here.
        EXPECT_EQ(row["landing"],
                  "landed " + std::string(row["askedMs"] == 10000 ? "0:10.000" : "1:00.000") + ", +0 ms");
        EXPECT_EQ(row["seekResult"], 0);
        EXPECT_EQ(row["frame"]["pid"], 0x1011);
        EXPECT_EQ(row["frame"]["stampMs"], row["askedMs"]);
        EXPECT_TRUE(row["frame"]["keyFrame"]);
        EXPECT_GT(row["frame"]["length"].get<int>(), 0);
        // A frame is gathered as whole source packets, so its length has to be a multiple of the
        // packet size.
        EXPECT_EQ(row["frame"]["length"].get<int>() % bdmv::kSourcePacketSize, 0u);
        // The read after the seek must bring a full chunk of 73728 bytes, the same size that play
        // is measured in.
        EXPECT_EQ(row["nextChunk"], 0x12000);
    }
}

// The row is still there when no packet matches, but its frame is marked empty by length 0, pid -1
// and a null pesPts. A reader of the JSON has to check for these before using the frame.
TEST_F(QohostCli, SeekOnAStreamWithoutPacketsGivesAnEmptyFrame)
{
    ProcessOutput run = runQohost({"seek", locator(), "--at", "30", "--stream", "0x0FFF", "--json"});
    EXPECT_EQ(run.exitCode, 14) << run.err;
    json rows = json::parse(run.out)["seeks"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["frame"]["length"], 0);
    EXPECT_EQ(rows[0]["frame"]["pid"], -1);
    EXPECT_TRUE(rows[0]["frame"]["pesPts"].is_null());
}

// A scratch folder for --thumbs without -o goes at exit: its files are not named.
TEST_F(QohostCli, SeekWithThumbsButNoFolderNamesNoFiles)
{
    if (!haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // The folder is used only for the sheet. No -o is given, so the frame files themselves have no
    // lasting place to be named in the result.
    fs::path sheet = scratchFolder("thumbs-only") / "s.png";
    ProcessOutput run = runQohost({"seek", locator(), "--at", "10", "--thumbs", sheet.string(), "--json"});
    // The generated payloads do not decode: the tile says so, and so does the exit code.
    EXPECT_EQ(run.exitCode, 11);
    EXPECT_NE(run.err.find("ffmpeg decoded no picture from seek frame 0 (its tile says so)"), std::string::npos)
        << run.err;
    json result = json::parse(run.out);
    // Code 11 does not mean that there is no output here: the JSON is still printed and the sheet
    // is still written, unlike a bare failure to start ffmpeg, which this test does not cover.
    EXPECT_EQ(result["contactSheet"], sheet.string());
    EXPECT_TRUE(result["seeks"][0]["file"].is_null());
    EXPECT_TRUE(fs::exists(sheet));
}

} // namespace
