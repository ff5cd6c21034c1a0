// SPDX-License-Identifier: LGPL-2.1-or-later
// Generated discs through libbluray's own tools and ffprobe/ffmpeg, and the
// mkdisc command line. Host build only: the tools are x86-64 binaries.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include <libbluray/bluray.h>

#include "bdmv_stream_attributes.h"
#include "disc_helpers.h"

using namespace mkdisc_test;

namespace {

// Runs outside programs through the shell and checks their exit status, output and written files
// against the truth the mkdisc library holds for a generated disc. run() starts a command and
// returns a Result, whose status stays -1 unless the shell exited normally; runMkdisc() builds on
// it to capture standard error as well. Discs come from presetDisc() or from the mkdisc tool
// writing into a temporary folder, whose truth.json is then loaded and compared. Tests declare the
// programs they need with REQUIRE_TOOL and are skipped without them. Within a test, later steps
// use the files of earlier ones, so setup steps mostly use ASSERT.
struct Result {
    int status = -1;
    std::string output; // standard output only
};

// The command goes through the shell as it stands, so callers quote paths and choose redirections;
// standard error goes to the test's own unless the command ends in 2>&1 or sends it elsewhere.
Result run(const std::string &command)
{
    Result r;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return r;
    }
    std::array<char, 4096> buf;
    size_t n;
    // The pipe is read to its end before pclose waits for the child: a child with more output than
    // the pipe holds would otherwise block on writing. Appending with an explicit length keeps
    // zero bytes in the output.
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) {
        r.output.append(buf.data(), n);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status, not an exit code, so exit code 2 has to be unpacked with
    // WEXITSTATUS before a test can compare it with 2. A shell ended by a signal has no exit code
    // and gives -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// "command -v" is built into the shell and exits with 0 when the name resolves through PATH, so
// the probe doesn't start the tool itself.
bool haveTool(const char *name)
{
    return run(std::string("command -v ") + name + " >/dev/null 2>&1").status == 0;
}

// This has to be a macro: GTEST_SKIP returns from the function it is written in, so inside a
// helper it would leave the helper and let the test go on. For the same reason it belongs directly
// in a test body, before the first use of the tool.
#define REQUIRE_TOOL(name) \
    if (!haveTool(name))   \
    GTEST_SKIP() << name << " not available"

// Single quotes keep spaces and shell characters in the path literal. The path itself must hold no
// single quote, since that would end the quoting early.
std::string quoted(const std::filesystem::path &p)
{
    return "'" + p.string() + "'";
}

// Formats a tick count as bd_list_titles prints durations. A fraction of a second is dropped, not
// rounded: 3725.9 seconds become 3725, then 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, giving
// 01:02:05.
std::string hms(uint64_t ticks)
{
    const uint64_t s = ticks / mkdisc::kTicksPerSecond;
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    return text;
}

TEST(BdInfo, ReportsABluRay)
{
    REQUIRE_TOOL("bd_info");
    const auto r = run("bd_info " + quoted(presetDisc("basic").dir) + " 2>/dev/null");
    EXPECT_EQ(r.status, 0);
    // The search strings include bd_info's column padding, so the spaces before the colon are part
    // of what is matched. The whole output is printed on failure to show what the tool said
    // instead.
    EXPECT_NE(r.output.find("BluRay detected     : yes"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("HDMV titles         : 1"), std::string::npos) << r.output;
}

TEST(BdListTitles, ListsEveryPlaylistWithItsDuration)
{
    REQUIRE_TOOL("bd_list_titles");
    const Disc &disc = presetDisc("titles");
    // With -a the tool lists all titles without its usual filtering, which is what lets the loop
    // below expect a line for each playlist of the truth.
    const auto all = run("bd_list_titles -a " + quoted(disc.dir) + " 2>/dev/null");
    ASSERT_EQ(all.status, 0);
    for (const auto &pl : disc.truth.playlists) {
        // Sixteen bytes are enough for any 32-bit number: ten digits, the five characters of
        // ".mpls" and the terminating zero. Shorter numbers are padded to the disc's file name, so
        // 800 becomes 00800.mpls.
        char name[16];
        std::snprintf(name, sizeof name, "%05u.mpls", pl.number);
        // The plus sign belongs to the space before it: any run of padding spaces, then exactly
        // one chapter. Duration, chapter count and playlist name must stand on one line, because a
        // dot in this regex syntax doesn't match a line break.
        const std::regex line("duration: " + hms(pl.duration) + " chapters: +1 .*playlist: " + name);
        EXPECT_TRUE(std::regex_search(all.output, line)) << name << "\n" << all.output;
    }
    // With -s 180 titles shorter than 180 seconds are left out. Four line breaks therefore mean
    // three listed titles plus the main title line, and 00000.mpls has to be among the titles left
    // out.
    const auto relevant = run("bd_list_titles -s 180 " + quoted(disc.dir) + " 2>/dev/null");
    EXPECT_EQ(std::count(relevant.output.begin(), relevant.output.end(), '\n'), 4)
        << relevant.output; // + main title line
    EXPECT_EQ(relevant.output.find("00000.mpls"), std::string::npos);
}

// The parameter is a preset name. The instantiation after the test runs the body once per name, so
// another preset is covered by adding it there.
class BdSplice : public testing::TestWithParam<const char *> {};

TEST_P(BdSplice, GivesTheBytesTheTruthPredicts)
{
    REQUIRE_TOOL("bd_splice");
    const Disc &disc = presetDisc(GetParam());
    qo_test::TempFolder out("mkdisc-test");
    for (const auto &pl : disc.truth.playlists) {
        // Only a playlist with a single item that ends before its clip's last PTS is passed over.
        // Playlists of several items are still compared, whatever their out times.
        if (pl.items.size() == 1 && pl.items[0].outTime < disc.truth.clip(pl.items[0].clip).endPts) {
            continue; // a partial item is filtered at its out time
        }
        SCOPED_TRACE("playlist " + std::to_string(pl.number));
        const auto file = out.path() / (std::to_string(pl.number) + ".m2ts");
        ASSERT_EQ(run("bd_splice -p " + std::to_string(pl.number) + " " + quoted(disc.dir) + " " + quoted(file) +
                      " 2>/dev/null")
                      .status,
                  0);
        // The size is checked on its own first because it fails with two readable numbers. The
        // contents are compared inside EXPECT_TRUE so that a mismatch doesn't print two whole
        // streams.
        const auto got = qo_test::fileBytes(file);
        EXPECT_EQ(got.size(), pl.size);
        EXPECT_TRUE(got == expectedTitleBytes(disc, pl));
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, BdSplice, testing::Values("basic", "titles", "multiclip", "catalogue", "seekflag"));

// Parameterised by preset name in the same way as BdSplice, with its own list of presets below the
// test.
class Ffprobe : public testing::TestWithParam<const char *> {};

TEST_P(Ffprobe, RecognisesEveryClipWithItsPids)
{
    REQUIRE_TOOL("ffprobe");
    const Disc &disc = presetDisc(GetParam());
    for (const auto &clip : disc.truth.clips) {
        // The stream dump, not JSON: on the catalogue ffprobe cannot open a
        // VC-1 decoder for the synthetic payload and stops before printing JSON.
        const auto r = run("ffprobe -hide_banner " + quoted(disc.dir / clip.m2ts) + " 2>&1");
        std::set<int> pids;
        // Takes the PID out of a line such as "Stream #0:0[0x1011]": the group captures "1011",
        // and std::stoi in base 16 turns it into 4113, the form in which the truth holds a PID.
        // The set keeps one entry for a PID that the dump shows more than once.
        const std::regex streamLine(R"(Stream #0:\d+\[0x([0-9a-f]+)\])");
        for (std::sregex_iterator it(r.output.begin(), r.output.end(), streamLine), end; it != end; ++it) {
            pids.insert(std::stoi((*it)[1].str(), nullptr, 16));
        }
        // The line break and the two spaces tie the match to the start of a program heading, so
        // the word elsewhere in the dump isn't counted. The default-constructed iterator on the
        // next line marks the end of the matches.
        const std::regex programLine(R"(\n  Program \d+)");
        const auto programs =
            std::distance(std::sregex_iterator(r.output.begin(), r.output.end(), programLine), std::sregex_iterator());
        // Counts the streams of all the clip's programmes. Finding each expected PID shows that
        // none is missing; the set having the same size shows that ffprobe reports no others. The
        // equality also relies on no two streams of a clip sharing a PID.
        size_t wanted = 0;
        for (const auto &prog : clip.programmes) {
            for (const auto &s : prog.streams) {
                EXPECT_EQ(pids.count(s.pid), 1u) << "PID " << s.pid;
                ++wanted;
            }
        }
        EXPECT_EQ(pids.size(), wanted);
        EXPECT_EQ(size_t(programs), clip.programmes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, Ffprobe, testing::Values("basic", "catalogue", "manystreams"));

TEST(MkdiscTool, ListsPresetsAndWritesThem)
{
    const auto list = run(std::string(MKDISC_TOOL) + " --list");
    ASSERT_EQ(list.status, 0);
    for (const auto &p : mkdisc::presetList()) {
        // The space after the name keeps it from matching as the beginning of a longer preset
        // name.
        EXPECT_NE(list.output.find(p.name + " "), std::string::npos) << p.name;
    }
    // Every preset of the library, then the tool's own playable one; each says whether its payloads decode.
    EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), long(mkdisc::presetList().size()) + 1);
    std::istringstream lines(list.output);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 can match only at the start of the line, so this is a "starts
        // with" test. The two phrases don't contain one another, so a line with the wrong claim
        // can't pass.
        const bool decodes = line.rfind("playable ", 0) == 0;
        EXPECT_NE(line.find(decodes ? "payloads decode" : "payloads do not decode"), std::string::npos) << line;
    }

    qo_test::TempFolder dir("mkdisc-test");
    ASSERT_EQ(run(std::string(MKDISC_TOOL) + " --preset seekflag " + quoted(dir.path()) + " >/dev/null").status, 0);
    // Both sides go through truthToJson, so the disc written by the tool is compared with the
    // library's preset in all fields that the JSON form carries, and a mismatch prints as JSON.
    EXPECT_EQ(mkdisc::truthToJson(mkdisc::loadTruth(dir.path() / "truth.json")),
              mkdisc::truthToJson(presetDisc("seekflag").truth));
}

TEST(MkdiscTool, WritesFromADescriptionAndFailsCleanly)
{
    qo_test::TempFolder dir("mkdisc-test");
    const auto desc = dir.path() / "disc.json";
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before mkdisc is started to read it. The description gives its playlist item no in or
    // out time, and the test expects the item to span the whole clip: 16200000 ticks for playlist
    // 42.
    std::ofstream(desc) << R"({"clips": [{"number": 3, "duration": 16200000, "programmes": [{"streams": [
        {"pid": 4113, "codingType": 27, "format": 5, "rate": 3}]}]}],
        "playlists": [{"number": 42, "items": [{"clip": 3}]}]})";
    ASSERT_EQ(
        run(std::string(MKDISC_TOOL) + " " + quoted(desc) + " " + quoted(dir.path() / "out") + " >/dev/null").status,
        0);
    const auto truth = mkdisc::loadTruth(dir.path() / "out" / "truth.json");
    EXPECT_EQ(truth.playlist(42).duration, 16200000u);
    // Clip number 3 becomes the five-digit file name 00003.m2ts.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "BDMV" / "STREAM" / "00003.m2ts"));

    // Opening the same path again truncates it, so nothing of the valid description remains. A
    // description that can't be used ends with status 1, as an unknown preset does, while a
    // command line without arguments is a usage error with status 2.
    std::ofstream(desc) << R"({"clips": [{"colour": 1}]})";
    EXPECT_EQ(
        run(std::string(MKDISC_TOOL) + " " + quoted(desc) + " " + quoted(dir.path() / "bad") + " 2>/dev/null").status,
        1);
    EXPECT_EQ(run(std::string(MKDISC_TOOL) + " --preset nosuch " + quoted(dir.path()) + " 2>/dev/null").status, 1);
    EXPECT_EQ(run(std::string(MKDISC_TOOL) + " 2>/dev/null").status, 2);
}

// What a run of mkdisc leaves behind, with the two output streams apart, so that a test can
// require one to be empty while it checks the other.
struct Streams {
    int status = -1;
    std::string out, err;
};

// run() pipes standard output only, so standard error goes to a file in a scratch folder and is
// read back before that folder goes out of scope. The arguments are pasted into the shell command
// unchanged: callers quote their paths, and unquoted text is split at spaces.
Streams runMkdisc(const std::string &args)
{
    qo_test::TempFolder scratch;
    const auto err = scratch.path() / "err";
    Streams r;
    const auto result = run(std::string(MKDISC_TOOL) + " " + args + " 2>" + quoted(err));
    r.status = result.status;
    r.out = result.output;
    r.err = qo_test::fileText(err);
    return r;
}

// --help on standard output; every usage error one line and exit status 2,
// bad values named with what would be accepted; other errors status 1.
TEST(MkdiscTool, AnswersEveryCommandLineWithItsStatusAndOneLine)
{
    // Asking for help is a success, so it must leave standard error empty; the word list samples
    // options and accepted values, not the full text.
    const Streams help = runMkdisc("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.err.empty()) << help.err;
    for (const char *word :
         {"--preset", "--from-ts", "--iso", "1080p", "23.976", "59.94", "stereo", "48k/96k", "--lang"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }

    // The text in "says" may stand anywhere in the error line. The status tells a command line
    // that is wrong in itself (2) from one that is well formed but can't be carried out (1), such
    // as an unknown preset or an input that doesn't exist.
    struct Case {
        std::string args;
        int status;
        const char *says;
    };
    // The --from-ts rows with status 2 name an in.m2ts that the test doesn't create: the options
    // have to be judged before the input is opened, or these rows would report an unreadable file.
    // Playlist 100000 is just past what a five-digit .mpls name can hold.
    const std::vector<Case> cases = {
        {"", 2, "nothing to do"},
        {"--preset", 2, "--preset needs a value"},
        {"--preset basic", 2, "a source and a folder DIR are needed"},
        {"--preset basic /tmp/x /tmp/y", 2, "too many arguments"},
        {"--bogus", 2, "unknown option --bogus"},
        {"--list extra", 2, "--list takes nothing else"},
        {"--preset basic /tmp/x --lang eng", 2, "belong to --from-ts"},
        {"--from-ts in.m2ts out --lang english", 2, "bad --lang 'english'"},
        {"--from-ts in.m2ts out --lang ENG", 2, "bad --lang 'ENG'"},
        {"--from-ts in.m2ts out --video-format 8", 2, "bad --video-format '8' (one of 1 480i"},
        {"--from-ts in.m2ts out --video-format 4k", 2, "bad --video-format '4k'"},
        {"--from-ts in.m2ts out --frame-rate 5", 2, "bad --frame-rate '5'"},
        {"--from-ts in.m2ts out --frame-rate 30", 2, "bad --frame-rate '30'"},
        {"--from-ts in.m2ts out --audio-format 2", 2, "bad --audio-format '2'"},
        {"--from-ts in.m2ts out --audio-rate 44.1k", 2, "bad --audio-rate '44.1k'"},
        {"--from-ts in.m2ts out --playlist 100000", 2, "bad --playlist '100000'"},
        {"--from-ts in.m2ts out --playlist -1", 2, "bad --playlist '-1'"},
        {"--preset nosuch /tmp/never-written", 1, "unknown preset 'nosuch' (mkdisc --list shows the presets)"},
        {"--from-ts /nonexistent/in.m2ts /tmp/never-written", 1,
         "cannot read /nonexistent/in.m2ts: No such file or directory"},
        {"--list --force", 2, "--list takes nothing else"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const Streams r = runMkdisc(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Exactly one line break means one complete line. Together with the "mkdisc: " prefix at
        // position 0 it rules out a usage text or a second message around the expected one.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("mkdisc: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// The description example of the README, as it stands (comments and all).
TEST(MkdiscTool, WritesTheReadmesDescriptionExample)
{
    const std::string readme = qo_test::fileText(MKDISC_README);
    const size_t section = readme.find("## Description format");
    ASSERT_NE(section, std::string::npos);
    // The search starts at the section heading, so a JSON block earlier in the README isn't picked
    // up by mistake.
    const size_t start = readme.find("```json\n", section);
    ASSERT_NE(start, std::string::npos);
    // The opening fence with its line break is 8 characters long (3 backquotes, 4 letters, 1 line
    // break), so start + 8 is the first character of the example. Searching from there also keeps
    // the opening fence from being found as the closing one.
    const size_t end = readme.find("```", start + 8);
    qo_test::TempFolder dir;
    const auto desc = dir.path() / "example.json";
    std::ofstream(desc) << readme.substr(start + 8, end - start - 8);
    const auto r = runMkdisc(quoted(desc) + " " + quoted(dir.path() / "disc"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto truth = mkdisc::loadTruth(dir.path() / "disc" / "truth.json");
    // These two counts are tied to the README's example: an edit there that adds a chapter to
    // playlist 1 or another junk entry to clip 1 needs the numbers changed here.
    EXPECT_EQ(truth.playlist(1).chapters.size(), 2u);
    EXPECT_EQ(truth.clip(1).damage.junk.size(), 1u);
}

// Every field of a truth file has its row in the README's table.
TEST(MkdiscTool, TheReadmeDocumentsEveryTruthField)
{
    const std::string readme = qo_test::fileText(MKDISC_README);
    const size_t section = readme.find("## Truth file");
    // Cuts out the section up to the next heading of the same level; a deeper heading starts with
    // three number signs and doesn't match. If no heading follows, find returns npos and substr
    // stops at the end of the text, so a last section works as well.
    const std::string table = readme.substr(section, readme.find("\n## ", section + 5) - section);
    std::set<std::string> fields;
    // Collects the path of each field by recursion, which is why it is a std::function that
    // captures itself by reference. Array items share the path of their array, so {"a": [{"b": 1},
    // {"b": 2}]} gives just "a[]" and "a[].b". Plain values end the recursion, their own path
    // having been added by the object that holds them.
    std::function<void(const nlohmann::json &, const std::string &)> walk = [&](const nlohmann::json &j,
                                                                                const std::string &path) {
        if (j.is_array()) {
            for (const auto &item : j) {
                walk(item, path);
            }
            return;
        }
        if (!j.is_object()) {
            return;
        }
        for (const auto &[key, value] : j.items()) {
            const std::string field = (path.empty() ? "" : path + ".") + key + (value.is_array() ? "[]" : "");
            fields.insert(field);
            walk(value, field);
        }
    };
    // The fields of the four presets are merged into one set, so a field has to occur in just one
    // of them to be looked up in the table.
    for (const char *preset : {"basic", "damaged", "catalogue", "multiclip"}) {
        walk(mkdisc::truthToJson(presetDisc(preset).truth), "");
    }
    // Without a lower bound, a walk that found nothing would pass, since the loop below would have
    // no field to look up.
    EXPECT_GE(fields.size(), 60u);
    for (const auto &field : fields) {
        // The backquotes and bars make the search match a whole table cell, so the row of a nested
        // field can't stand in for the row of its parent.
        EXPECT_NE(table.find("| `" + field + "` |"), std::string::npos) << field;
    }
}

// --iso: a UDF image that libbluray reads as it reads the folder.
TEST(MkdiscTool, WritesAUdfImageLibblurayReads)
{
    REQUIRE_TOOL("genisoimage");
    REQUIRE_TOOL("bd_splice");
    qo_test::TempFolder dir;
    const auto image = dir.path() / "basic.iso";
    // One run writes both the folder and the image, so the two splices below read the same disc by
    // two routes and their bytes can be compared directly.
    const auto r = runMkdisc("--preset basic " + quoted(dir.path() / "basic") + " --iso " + quoted(image));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(
        run("bd_splice -p 1 " + quoted(image) + " " + quoted(dir.path() / "from-image.m2ts") + " 2>/dev/null").status,
        0);
    ASSERT_EQ(run("bd_splice -p 1 " + quoted(dir.path() / "basic") + " " + quoted(dir.path() / "from-folder.m2ts") +
                  " 2>/dev/null")
                  .status,
              0);
    const auto fromImage = qo_test::fileBytes(dir.path() / "from-image.m2ts");
    // The size is checked against the truth and the bytes against the folder's splice; comparing
    // the two splices alone would also pass if both were empty.
    EXPECT_EQ(fromImage.size(), presetDisc("basic").truth.playlist(1).size);
    EXPECT_TRUE(fromImage == qo_test::fileBytes(dir.path() / "from-folder.m2ts"));

    // The assignment in front changes PATH for this one command: mkdisc itself starts from its
    // configured path but finds no genisoimage. Standard error is merged into the pipe because
    // run() returns standard output only.
    const auto noTool = run("PATH=/nonexistent " + std::string(MKDISC_TOOL) + " --preset basic " +
                            quoted(dir.path() / "third") + " --iso " + quoted(dir.path() / "y.iso") + " 2>&1");
    EXPECT_EQ(noTool.status, 1);
    EXPECT_NE(noTool.output.find("--iso needs genisoimage, which is not installed"), std::string::npos)
        << noTool.output;
}

TEST(MkdiscTool, ThePlayablePresetDecodesInFfmpeg)
{
    // This part stands before REQUIRE_TOOL on purpose: it hides ffmpeg through PATH and so also
    // runs on a host that has none, whereas the rest needs the real program.
    const auto noFfmpeg = run("PATH=/nonexistent " + std::string(MKDISC_TOOL) + " --preset playable /tmp/never 2>&1");
    EXPECT_EQ(noFfmpeg.status, 1);
    EXPECT_NE(noFfmpeg.output.find("ffmpeg is not installed (Debian package ffmpeg)"), std::string::npos)
        << noFfmpeg.output;

    REQUIRE_TOOL("ffmpeg");
    qo_test::TempFolder dir;
    const auto r = runMkdisc("--preset playable " + quoted(dir.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto truth = mkdisc::loadTruth(dir.path() / "truth.json");
    ASSERT_EQ(truth.playlists.size(), 1u);
    EXPECT_GE(truth.playlists[0].duration, 180u * mkdisc::kTicksPerSecond) << "long enough for the plug-in's filter";
    const auto &video = truth.clip(1).programmes[0].streams[0];
    EXPECT_EQ(video.format, bdmv::video_format::k480p);
    EXPECT_EQ(video.rate, bdmv::frame_rate::k23_976);
    // "-f null -" decodes everything and throws the pictures and sound away, and "-v error" keeps
    // ffmpeg quiet unless something goes wrong. An empty output with status 0 therefore means that
    // the clip decoded without a reported error.
    const auto decode = run("ffmpeg -v error -i " + quoted(dir.path() / truth.clip(1).m2ts) + " -f null - 2>&1");
    EXPECT_EQ(decode.status, 0);
    EXPECT_EQ(decode.output, "");

    // The index names title 1's video as it is, and ffmpeg's bluray: protocol
    // opens the disc without a word from libbluray.
    std::unique_ptr<BLURAY, void (*)(BLURAY *)> bd(bd_open(dir.path().c_str(), nullptr), bd_close);
    ASSERT_TRUE(bd);
    // These are libbluray's codes for what the truth says above: 3 is 480p and 1 is 23.976 frames
    // a second.
    EXPECT_EQ(bd_get_disc_info(bd.get())->video_format, 3);
    EXPECT_EQ(bd_get_disc_info(bd.get())->frame_rate, 1);
    const auto probe = run("ffprobe -v error bluray:" + quoted(dir.path()) + " 2>&1");
    EXPECT_EQ(probe.status, 0);
    EXPECT_EQ(probe.output, "");
}

// The audio attributes from each coding's own header, as ffprobe reads them;
// private data (stream type 0x06) by what its payload is.
TEST(MkdiscTool, ReadsTheAudioHeaders)
{
    REQUIRE_TOOL("ffmpeg");
    // The last three members are the codes expected in the truth. In the rows below, format 1 is
    // mono, 3 stereo and 6 multichannel; rate 1 is 48 kHz, 4 is 96 kHz and 5 is 192 kHz.
    struct Case {
        const char *audio; // ffmpeg's options for the audio
        const char *mux;   // and for the transport stream
        uint8_t codingType, format, rate;
    };
    // "-strict -2" admits encoders that ffmpeg marks as experimental, needed here for DTS and
    // TrueHD. With the m2ts mode on, ffmpeg writes 192-byte packets; the last row leaves it off
    // and gets plain 188-byte ones. The input is called in.ts in both cases, so its name can't
    // tell mkdisc which kind it has.
    const Case cases[] = {
        {"-c:a ac3 -ac 1", "-mpegts_m2ts_mode 1", 0x81, 1, 1},
        {"-c:a ac3 -ac 6", "-mpegts_m2ts_mode 1", 0x81, 6, 1},
        {"-c:a eac3 -ac 2", "-mpegts_m2ts_mode 1", 0x84, 3, 1},
        {"-c:a dts -strict -2 -ac 6", "-mpegts_m2ts_mode 1", 0x82, 6, 1},
        {"-c:a truehd -strict -2 -ac 2 -ar 96000", "-mpegts_m2ts_mode 1", 0x83, 3, 4},
        {"-c:a pcm_bluray -ac 6 -ar 96000", "-mpegts_m2ts_mode 1", 0x80, 6, 4},
        {"-c:a pcm_bluray -ac 2 -ar 192000", "-mpegts_m2ts_mode 1", 0x80, 3, 5},
        {"-c:a mp2 -ac 2", "-mpegts_m2ts_mode 1", 0x03, 3, 1},    // private data: MPEG-1 audio
        {"-c:a ac3 -ac 2", "-mpegts_flags system_b", 0x81, 3, 1}, // private data (DVB): AC-3
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.audio) + " " + c.mux);
        qo_test::TempFolder dir;
        const auto ts = dir.path() / "in.ts";
        ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                      "sine=duration=2:sample_rate=48000 -c:v libx264 -g 25 -pix_fmt yuv420p " +
                      std::string(c.audio) + " -f mpegts " + c.mux + " " + quoted(ts))
                      .status,
                  0);
        const auto r = runMkdisc("--from-ts " + quoted(ts) + " " + quoted(dir.path() / "disc"));
        ASSERT_EQ(r.status, 0) << r.err;
        // An empty standard error matters as well as the status, because mkdisc reports a stream
        // it can't identify as a warning and still exits with 0.
        EXPECT_EQ(r.err, "");
        const auto truth = mkdisc::loadTruth(dir.path() / "disc" / "truth.json");
        const auto &streams = truth.clip(1).programmes[0].streams;
        // Has to be an ASSERT: the lines below index streams[1], which doesn't exist if mkdisc
        // left the audio out. Video comes first and audio second.
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[1].codingType, c.codingType);
        EXPECT_EQ(streams[1].format, c.format);
        EXPECT_EQ(streams[1].rate, c.rate);
    }
}

// MPEG-2 video: the picture size and scan from the sequence header and its extension.
TEST(MkdiscTool, ReadsTheMpeg2PictureSize)
{
    REQUIRE_TOOL("ffmpeg");
    struct Case {
        const char *size;
        const char *flags;
        uint8_t format;
    };
    // The two progressive sizes need no flags. The 1080 row turns on interlaced DCT and motion
    // estimation with the top field first, so the expected format is 1080i; with the same height
    // but without the flags the picture would be progressive.
    for (const Case &c : {Case{"720x576", "", bdmv::video_format::k576p},
                          Case{"1920x1080", "-flags +ildct+ilme -top 1", bdmv::video_format::k1080i},
                          Case{"1280x720", "", bdmv::video_format::k720p}}) {
        SCOPED_TRACE(c.size);
        qo_test::TempFolder dir;
        const auto ts = dir.path() / "mpeg2.m2ts";
        ASSERT_EQ(run(std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=") + c.size +
                      ":rate=25:duration=2 -c:v mpeg2video " + c.flags + " -g 25 -f mpegts -mpegts_m2ts_mode 1 " +
                      quoted(ts))
                      .status,
                  0);
        const auto r = runMkdisc("--from-ts " + quoted(ts) + " " + quoted(dir.path() / "disc"));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto truth = mkdisc::loadTruth(dir.path() / "disc" / "truth.json");
        const auto &video = truth.clip(1).programmes[0].streams[0];
        EXPECT_EQ(video.codingType, 0x02);
        EXPECT_EQ(video.format, c.format);
        // The rate is the same for all three rows, the interlaced one included: it counts 25
        // frames a second, not 50 fields.
        EXPECT_EQ(video.rate, bdmv::frame_rate::k25);
    }
}

// A real H.264 + AC-3 stream from ffmpeg, wrapped: libbluray reads it back
// whole, and what it delivers still decodes.
TEST(MkdiscTool, WrapsAnFfmpegTransportStream)
{
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("bd_splice");
    qo_test::TempFolder dir("mkdisc-test");
    const auto ts = dir.path() / "source.m2ts";
    // The key frame interval sets the entry point count expected below: 6 seconds at 25 frames a
    // second are 150 frames, and "-g 25" puts a key frame at least every 25, which makes 6.
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720:rate=25:duration=6 -f lavfi "
                  "-i sine=frequency=440:duration=6:sample_rate=48000 -c:v libx264 -g 25 -pix_fmt yuv420p "
                  "-c:a ac3 -ac 2 -f mpegts -mpegts_m2ts_mode 1 " +
                  quoted(ts))
                  .status,
              0);
    const auto disc = dir.path() / "disc";
    ASSERT_EQ(run(std::string(MKDISC_TOOL) + " --from-ts " + quoted(ts) + " " + quoted(disc) + " --lang deu >/dev/null")
                  .status,
              0);
    const auto truth = mkdisc::loadTruth(disc / "truth.json");
    const auto &clip = truth.clip(1);
    ASSERT_EQ(clip.programmes.size(), 1u);
    // Guards the two references below, which index the streams directly.
    ASSERT_EQ(clip.programmes[0].streams.size(), 2u);
    const auto &video = clip.programmes[0].streams[0];
    const auto &audio = clip.programmes[0].streams[1];
    EXPECT_EQ(video.codingType, 0x1B);
    EXPECT_EQ(video.format, bdmv::video_format::k720p) << "from the SPS";
    EXPECT_EQ(video.rate, bdmv::frame_rate::k25) << "from the PTS spacing";
    EXPECT_EQ(audio.codingType, 0x81);
    EXPECT_EQ(audio.lang, "deu");
    const auto &item = truth.playlist(0).items[0];
    EXPECT_EQ(item.entryPoints.size(), 6u); // one key frame a second

    const auto source = qo_test::fileBytes(ts);
    for (const auto &ep : item.entryPoints) {
        // In a 192-byte packet the first 4 bytes are the extra header and byte 4 is the sync byte,
        // so byte 5 carries the payload unit start flag, 0x40. For packet 10 that is 10 * 192 + 5
        // = 1925. An entry point has to lie on a packet that starts a unit, because a player
        // begins reading there.
        EXPECT_TRUE(source[size_t(ep.packet) * mkdisc::kPacketSize + 5] & 0x40) << "packet " << ep.packet;
    }
    const auto spliced = dir.path() / "spliced.m2ts";
    ASSERT_EQ(run("bd_splice -p 0 " + quoted(disc) + " " + quoted(spliced) + " 2>/dev/null").status, 0);
    const auto got = qo_test::fileBytes(spliced);
    // The splice may be longer than the source, so the source only has to be its beginning. The
    // size check must come first and must stop the test, since std::equal reads as many bytes from
    // the splice as the source has.
    ASSERT_GE(got.size(), source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), got.begin()));
    const auto decode = run("ffmpeg -v error -i " + quoted(spliced) + " -f null - 2>&1");
    EXPECT_EQ(decode.status, 0);
    EXPECT_EQ(decode.output, "");

    // Options that agree with the stream, by name and by code.
    for (const char *options : {"--video-format 720p --frame-rate 25 --audio-format stereo --audio-rate 48k",
                                "--video-format 5 --frame-rate 3 --audio-format 3 --audio-rate 1"}) {
        SCOPED_TRACE(options);
        const auto named = dir.path() / "named";
        ASSERT_EQ(run(std::string(MKDISC_TOOL) + " --from-ts " + quoted(ts) + " " + quoted(named) + " " + options +
                      " >/dev/null")
                      .status,
                  0);
        const auto truth = mkdisc::loadTruth(named / "truth.json");
        const auto &streams = truth.clip(1).programmes[0].streams;
        EXPECT_EQ(streams[0].format, bdmv::video_format::k720p);
        EXPECT_EQ(streams[0].rate, bdmv::frame_rate::k25);
        EXPECT_EQ(streams[1].format, bdmv::audio_format::kStereo);
        EXPECT_EQ(streams[1].rate, bdmv::audio_rate::k48k);
    }
}

// Streams ffmpeg makes that a user may hand to --from-ts, and ordinary
// mistakes: the exit status and the first line of standard error.
TEST(MkdiscTool, AMistakeIsAnsweredWithTheNextStep)
{
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("genisoimage");
    qo_test::TempFolder dir("mkdisc-mistakes");
    const std::string d = dir.path().string();
    // Makes one input file and returns its path. It checks with EXPECT because a failing ASSERT
    // returns without a value, which a function returning a string can't do; after a failure the
    // test goes on, and the rows using that file fail too.
    auto make = [&](const std::string &name, const std::string &codecs, const std::string &size) {
        const std::string file = d + "/" + name;
        EXPECT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size +
                      ":rate=25:duration=2 -f lavfi -i sine=duration=2:sample_rate=48000 " + codecs +
                      " -pix_fmt yuv420p -f mpegts " + quoted(std::filesystem::path(file)))
                      .status,
                  0)
            << name;
        return file;
    };
    // The inputs differ in the one property their rows are about: an unsuitable audio coding, HEVC
    // video, a 44.1 kHz sample rate or a picture size without a Blu-ray code. The m2ts mode also
    // changes the PIDs, which is why the messages below name the audio as 0x0101 for some files
    // and 0x1100 for others.
    const std::string aac = make("aac.ts", "-c:v libx264 -c:a aac", "640x480");
    const std::string hd = make("hd.ts", "-c:v libx264 -c:a ac3", "1920x1080");
    const std::string hevc = make("hevc.ts", "-c:v libx265 -x265-params log-level=error -c:a ac3", "640x480");
    const std::string privateAac = make("private-aac.m2ts", "-c:v libx264 -c:a aac -mpegts_m2ts_mode 1", "640x480");
    const std::string flac = make("flac.m2ts", "-c:v libx264 -c:a flac -mpegts_m2ts_mode 1", "640x480");
    const std::string cd = make("cd.ts", "-c:v libx264 -c:a ac3 -ar 44100", "640x480");
    const std::string small = make("small.ts", "-c:v libx264 -c:a ac3", "160x90");
    struct Case {
        std::string args;
        int status;
        std::string firstLine;
    };
    // Each row has a destination letter of its own, so no row meets the output of another, and the
    // checks after the loop can refer to it. Status 0 with a text is a warning: the disc is
    // written all the same. Nothing can be created under /proc, so those rows fail even when the
    // tests run as root.
    const std::vector<Case> cases = {
        {"--from-ts " + aac + " " + d + "/a", 1,
         "mkdisc: " + aac +
             ": PID 0x0101 is AAC audio (stream type 0x0F), not a Blu-ray coding; make it AC-3 "
             "(ffmpeg -c:a ac3)"},
        {"--from-ts " + hd + " " + d + "/b --video-format 720p", 1,
         "mkdisc: " + hd +
             ": --video-format 720p contradicts the stream's own 1920x1080 progressive picture "
             "(1080p); leave the option out"},
        {"--from-ts " + hd + " " + d + "/c --video-format 1080p", 0, ""},
        {"--from-ts " + hevc + " " + d + "/e", 0,
         "mkdisc: warning: " + hevc +
             ": PID 0x0100 is HEVC, a UHD disc's video; the host's catalogue has no HEVC "
             "codec, so the plug-in lists no video for it"},
        {"--preset basic " + d + "/f --iso /proc/pl.iso", 1,
         "mkdisc: cannot write the image /proc/pl.iso: No such file or directory"},
        {"--from-ts " + privateAac + " " + d + "/g", 1,
         "mkdisc: " + privateAac +
             ": PID 0x1100 is AAC audio (ADTS) (stream type 0x06), not a Blu-ray coding; make it AC-3 (ffmpeg -c:a "
             "ac3)"},
        {"--from-ts " + flac + " " + d + "/h", 0,
         "mkdisc: warning: " + flac +
             ": PID 0x1100 is private data (stream type 0x06) whose coding mkdisc cannot tell; the clip information "
             "leaves it out (its packets stay in the clip, and players ignore them): drop it (ffmpeg -map) or make it "
             "a Blu-ray coding"},
        {"--from-ts " + hd + " " + d + "/i --frame-rate 23.976", 1,
         "mkdisc: " + hd +
             ": --frame-rate 23.976 contradicts the stream's own 25 frames a second; leave the option out"},
        {"--from-ts " + hd + " " + d + "/j --audio-format stereo", 1,
         "mkdisc: " + hd +
             ": --audio-format stereo contradicts PID 0x0101's own 1 channel (mono); leave the option out"},
        {"--from-ts " + cd + " " + d + "/k", 1,
         "mkdisc: " + cd +
             ": PID 0x0101 is audio at 44.1 kHz, which no Blu-ray carries (48, 96 or 192 kHz); resample it (ffmpeg -ar "
             "48000)"},
        {"--from-ts " + small + " " + d + "/l --video-format 480p", 0, ""}, // a size with no code: as asked
        {"--from-ts " + d + " " + d + "/m", 1, "mkdisc: cannot read " + d + ": Is a directory"},
        {"--preset basic /proc/foo", 1, "mkdisc: cannot make the folder /proc/foo: No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const Streams r = runMkdisc(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Compares the first line in full, paths included. If standard error is empty, find
        // returns npos and substr gives the empty string, which is what the rows without a message
        // expect.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine) << r.err;
    }
    // Reads back discs that were accepted above, to see that the exit status wasn't the whole
    // story: "c" must carry the stream's own values, "l" the requested format, and "h" must list
    // the video alone.
    const auto truth = mkdisc::loadTruth(dir.path() / "c" / "truth.json");
    EXPECT_EQ(truth.clip(1).programmes[0].streams[0].format, bdmv::video_format::k1080p) << "as the stream says";
    EXPECT_EQ(truth.clip(1).programmes[0].streams[1].format, bdmv::audio_format::kMono)
        << "mono, as the AC-3 header says";
    EXPECT_EQ(mkdisc::loadTruth(dir.path() / "l" / "truth.json").clip(1).programmes[0].streams[0].format,
              bdmv::video_format::k480p);
    EXPECT_EQ(mkdisc::loadTruth(dir.path() / "h" / "truth.json").clip(1).programmes[0].streams.size(), 1u);
    // A refusal must come before the destination is made, so these folders may not even exist
    // afterwards.
    for (const char *refused : {"a", "f", "g", "i", "k", "m"}) {
        EXPECT_FALSE(std::filesystem::exists(dir.path() / refused)) << refused << ": refused before any work";
    }
}

// Whatever a destination holds, no run of mkdisc loses a byte of what it did
// not write: it refuses, naming what is in the way; --force sets it aside.
TEST(MkdiscTool, NoRunDeletesAFileItDidNotWrite)
{
    namespace fs = std::filesystem;
    using Files = std::map<std::string, std::string>; // relative path, content
    // prepare fills the destination and returns the files, with their contents, that have to
    // survive; "named" is the path the refusal must mention.
    struct Case {
        const char *what;
        std::function<Files(const fs::path &)> prepare; // the files mkdisc must keep
        const char *named;                              // in the refusal
    };
    // Creates the parent folders first, as an ofstream doesn't, and closes the file at the end of
    // the statement, so the next run of mkdisc sees the full text.
    auto put = [](const fs::path &file, const std::string &text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    // A failing ASSERT in here leaves this lambda but not the test, so a case that calls it still
    // carries on with its own changes.
    auto writeBasic = [](const fs::path &dir) { ASSERT_EQ(runMkdisc("--preset basic " + quoted(dir)).status, 0); };
    // The cases differ in what mkdisc could know about the file: no record at all, a disc of its
    // own with a file added, or one of its own files with other contents. The last kind shows that
    // a path mkdisc once wrote isn't enough to let it overwrite what is there now.
    const std::vector<Case> cases = {
        {"a file inside a BDMV of its own",
         [&](const fs::path &dir) {
             put(dir / "BDMV" / "precious.txt", "mine");
             return Files{{"BDMV/precious.txt", "mine"}};
         },
         "BDMV/precious.txt"},
        {"a file beside where BDMV goes",
         [&](const fs::path &dir) {
             put(dir / "notes.txt", "notes");
             return Files{{"notes.txt", "notes"}};
         },
         "notes.txt"},
        {"a playlist added to a disc mkdisc wrote",
         [&](const fs::path &dir) {
             writeBasic(dir);
             put(dir / "BDMV" / "PLAYLIST" / "00099.mpls", "added");
             return Files{{"BDMV/PLAYLIST/00099.mpls", "added"}};
         },
         "BDMV/PLAYLIST/00099.mpls"},
        {"a file of mkdisc's changed since",
         [&](const fs::path &dir) {
             writeBasic(dir);
             put(dir / "BDMV" / "PLAYLIST" / "00001.mpls", "edited by hand");
             return Files{{"BDMV/PLAYLIST/00001.mpls", "edited by hand"}};
         },
         "BDMV/PLAYLIST/00001.mpls"},
        {"its own truth file replaced",
         [&](const fs::path &dir) {
             writeBasic(dir);
             put(dir / "truth.json", "{}");
             return Files{{"truth.json", "{}"}};
         },
         "truth.json"},
        {"a real disc's folder (no list of written files)",
         [&](const fs::path &dir) {
             put(dir / "BDMV" / "index.bdmv", "INDX0200");
             put(dir / "BDMV" / "STREAM" / "00001.m2ts", "film");
             return Files{{"BDMV/index.bdmv", "INDX0200"}, {"BDMV/STREAM/00001.m2ts", "film"}};
         },
         "BDMV/STREAM/00001.m2ts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qo_test::TempFolder scratch("mkdisc-keeps");
        // The folder doesn't exist until prepare creates it, one level below the scratch folder.
        const fs::path dir = scratch.path() / "victim";
        const Files kept = c.prepare(dir);

        // Uses another preset than writeBasic, so that success is visible later: the titles disc
        // has five playlists. The first run goes without --force and has to leave all contents as
        // they were.
        const Streams refused = runMkdisc("--preset titles " + quoted(dir));
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_EQ(refused.err.rfind("mkdisc: " + dir.string() + " holds what mkdisc did not make: ", 0), 0u)
            << refused.err;
        EXPECT_NE(refused.err.find(c.named), std::string::npos) << refused.err;
        for (const auto &[file, text] : kept) {
            EXPECT_EQ(qo_test::fileText(dir / file), text) << file;
        }

        const Streams forced = runMkdisc("--preset titles " + quoted(dir) + " --force");
        EXPECT_EQ(forced.status, 0) << forced.err;
        for (const auto &[file, text] : kept) {
            const auto slash = file.find('/');
            // Setting aside renames the topmost entry below the folder, so the suffix goes after
            // the first path component: BDMV/precious.txt is looked for at
            // BDMV.set-aside/precious.txt, and notes.txt at notes.txt.set-aside. Without a slash
            // the second substr must not run, since a start position of npos throws.
            const std::string aside =
                file.substr(0, slash) + ".set-aside" + (slash == std::string::npos ? "" : file.substr(slash));
            // Accepts the file either set aside or still in its place, because the promise tested
            // is that the contents survive, not where they end up.
            const fs::path where = fs::exists(dir / aside) ? dir / aside : dir / file;
            EXPECT_EQ(qo_test::fileText(where), text) << file;
        }
        EXPECT_EQ(mkdisc::loadTruth(dir / "truth.json").playlists.size(), 5u) << "the titles disc was written";
    }

    // A list of written files edited to name a file elsewhere names nothing
    // mkdisc may remove.
    {
        qo_test::TempFolder scratch("mkdisc-keeps-listed");
        const fs::path disc = scratch.path() / "disc", outside = scratch.path() / "outside.txt";
        writeBasic(disc);
        put(outside, "elsewhere");
        // The added entry leads out of the disc folder with "..". The next run needs no --force,
        // as the disc is still mkdisc's own, and it must leave the file outside alone.
        nlohmann::json list = nlohmann::json::parse(qo_test::fileText(disc / "mkdisc-files.json"));
        list["files"].push_back({{"path", "../outside.txt"},
                                 {"size", fs::file_size(outside)},
                                 {"modified", fs::last_write_time(outside).time_since_epoch().count()}});
        std::ofstream(disc / "mkdisc-files.json") << list.dump();
        EXPECT_EQ(runMkdisc("--preset basic " + quoted(disc)).status, 0);
        EXPECT_EQ(qo_test::fileText(outside), "elsewhere");
    }

    // An image is replaced only when it is the one mkdisc wrote for that disc.
    if (!haveTool("genisoimage")) {
        return;
    }
    qo_test::TempFolder scratch("mkdisc-keeps-image");
    const fs::path disc = scratch.path() / "disc", image = scratch.path() / "disc.iso";
    // The image is there before mkdisc runs for the first time, so no list of written files can
    // name it. The refusal is compared in full, down to the line break.
    put(image, "my own image");
    const Streams refused = runMkdisc("--preset basic " + quoted(disc) + " --iso " + quoted(image));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "mkdisc: " + image.string() +
                               " exists and mkdisc did not make it (give a new name, or --force to set it aside)\n");
    EXPECT_EQ(qo_test::fileText(image), "my own image");
    EXPECT_EQ(runMkdisc("--preset basic " + quoted(disc) + " --iso " + quoted(image) + " --force").status, 0);
    // For an image the suffix follows the complete file name: disc.iso becomes disc.iso.set-aside.
    EXPECT_EQ(qo_test::fileText(image.string() + ".set-aside"), "my own image");
    // Runs without --force: the image at that path is now the one the previous run wrote for this
    // same disc, so it may be replaced.
    const Streams again = runMkdisc("--preset basic " + quoted(disc) + " --iso " + quoted(image));
    EXPECT_EQ(again.status, 0) << again.err << "its own image is replaced";

    // An image inside DIR is never inside itself, and the next run knows it.
    const fs::path inner = disc / "disc.iso";
    // The first pass puts the image inside the disc folder; the second finds it there and has to
    // recognise it as its own, where a foreign file would be refused.
    for (int n = 0; n < 2; ++n) {
        const Streams r = runMkdisc("--preset basic " + quoted(disc) + " --iso " + quoted(inner));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    if (haveTool("isoinfo")) {
        // "isoinfo -f" prints the paths of all files in the image, with names in upper case, so a
        // copy of the image packed into itself would show up as a path containing ".ISO".
        const auto listed = run("isoinfo -f -i " + quoted(inner));
        EXPECT_EQ(listed.output.find(".ISO"), std::string::npos) << listed.output;
    }
    // This run asks for no image. The old one inside the folder belongs to the disc being replaced
    // and must go with it, or it would hold a disc that is no longer there.
    EXPECT_EQ(runMkdisc("--preset basic " + quoted(disc)).status, 0) << "its stale image goes with its old disc";
    EXPECT_FALSE(fs::exists(inner));

    // The list of written files gives each time as a person reads it.
    const nlohmann::json written = nlohmann::json::parse(qo_test::fileText(disc / "mkdisc-files.json"));
    // Requires UTC with nine digits after the seconds. regex_match has to cover the whole string,
    // so extra text around the time fails too, and a time stored as a number fails in get, which
    // throws for a value that isn't a string.
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}Z)");
    for (const auto &file : written["files"]) {
        EXPECT_TRUE(std::regex_match(file["modified"].get<std::string>(), utc)) << file.dump();
    }
}

// mkdisc replaces its own disc whole: the playlists of the earlier one go.
TEST(MkdiscTool, ReplacesItsOwnDiscWithoutStalePlaylists)
{
    qo_test::TempFolder scratch("mkdisc-again");
    const auto dir = scratch.path() / "disc";
    ASSERT_EQ(runMkdisc("--preset titles " + quoted(dir)).status, 0);
    // Makes sure the earlier disc really has a playlist that the later one lacks; otherwise the
    // comparison at the end would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(dir / "BDMV" / "PLAYLIST" / "00800.mpls"));
    const Streams again = runMkdisc("--preset basic " + quoted(dir));
    ASSERT_EQ(again.status, 0) << again.err;
    // Replacing its own disc is an ordinary run, so it gives no warning and needs no --force.
    EXPECT_TRUE(again.err.empty()) << again.err;
    std::set<std::string> playlists;
    for (const auto &entry : std::filesystem::directory_iterator(dir / "BDMV" / "PLAYLIST")) {
        playlists.insert(entry.path().filename().string());
    }
    // Compares the full set of names, so a leftover such as 00800.mpls fails as surely as a
    // missing 00001.mpls. The order in which the folder is read doesn't matter.
    EXPECT_EQ(playlists, std::set<std::string>{"00001.mpls"});
}

} // namespace
