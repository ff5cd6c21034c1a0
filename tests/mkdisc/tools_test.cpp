// Generated discs through libbluray's own tools and ffprobe/ffmpeg, and the
// mkdisc command line. Host build only: the tools are x86-64 binaries.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>

#include "disc_helpers.h"

using namespace mkdisc_test;

namespace {

struct Result {
    int status = -1;
    std::string output;  // standard output only
};

Result run(const std::string& command)
{
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        r.output.append(buf.data(), n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool haveTool(const char* name)
{
    return run(std::string("command -v ") + name + " >/dev/null 2>&1").status == 0;
}

#define REQUIRE_TOOL(name) \
    if (!haveTool(name))   \
    GTEST_SKIP() << name << " not available"

std::string quoted(const std::filesystem::path& p)
{
    return "'" + p.string() + "'";
}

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
    EXPECT_NE(r.output.find("BluRay detected     : yes"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("HDMV titles         : 1"), std::string::npos) << r.output;
}

TEST(BdListTitles, ListsEveryPlaylistWithItsDuration)
{
    REQUIRE_TOOL("bd_list_titles");
    const Disc& disc = presetDisc("titles");
    const auto all = run("bd_list_titles -a " + quoted(disc.dir) + " 2>/dev/null");
    ASSERT_EQ(all.status, 0);
    for (const auto& pl : disc.truth.playlists) {
        char name[16];
        std::snprintf(name, sizeof name, "%05u.mpls", pl.number);
        const std::regex line("duration: " + hms(pl.duration) + " chapters: +1 .*playlist: " + name);
        EXPECT_TRUE(std::regex_search(all.output, line)) << name << "\n" << all.output;
    }
    const auto relevant = run("bd_list_titles -s 180 " + quoted(disc.dir) + " 2>/dev/null");
    EXPECT_EQ(std::count(relevant.output.begin(), relevant.output.end(), '\n'), 4) << relevant.output;  // + main title line
    EXPECT_EQ(relevant.output.find("00000.mpls"), std::string::npos);
}

class BdSplice : public testing::TestWithParam<const char*> {};

TEST_P(BdSplice, GivesTheBytesTheTruthPredicts)
{
    REQUIRE_TOOL("bd_splice");
    const Disc& disc = presetDisc(GetParam());
    qo_test::TempFolder out("mkdisc-test");
    for (const auto& pl : disc.truth.playlists) {
        if (pl.items.size() == 1 && pl.items[0].outTime < disc.truth.clip(pl.items[0].clip).endPts)
            continue;  // a partial item is filtered at its out time
        SCOPED_TRACE("playlist " + std::to_string(pl.number));
        const auto file = out.path() / (std::to_string(pl.number) + ".m2ts");
        ASSERT_EQ(run("bd_splice -p " + std::to_string(pl.number) + " " + quoted(disc.dir) + " " + quoted(file) +
                      " 2>/dev/null").status, 0);
        const auto got = qo_test::fileBytes(file);
        EXPECT_EQ(got.size(), pl.size);
        EXPECT_TRUE(got == expectedTitleBytes(disc, pl));
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, BdSplice, testing::Values("basic", "titles", "multiclip", "catalogue", "seekflag"));

class Ffprobe : public testing::TestWithParam<const char*> {};

TEST_P(Ffprobe, RecognisesEveryClipWithItsPids)
{
    REQUIRE_TOOL("ffprobe");
    const Disc& disc = presetDisc(GetParam());
    for (const auto& clip : disc.truth.clips) {
        // The stream dump, not JSON: on the catalogue ffprobe cannot open a
        // VC-1 decoder for the synthetic payload and stops before printing JSON.
        const auto r = run("ffprobe -hide_banner " + quoted(disc.dir / clip.m2ts) + " 2>&1");
        std::set<int> pids;
        const std::regex streamLine(R"(Stream #0:\d+\[0x([0-9a-f]+)\])");
        for (std::sregex_iterator it(r.output.begin(), r.output.end(), streamLine), end; it != end; ++it)
            pids.insert(std::stoi((*it)[1].str(), nullptr, 16));
        const std::regex programLine(R"(\n  Program \d+)");
        const auto programs = std::distance(std::sregex_iterator(r.output.begin(), r.output.end(), programLine),
                                            std::sregex_iterator());
        size_t wanted = 0;
        for (const auto& prog : clip.programmes)
            for (const auto& s : prog.streams) {
                EXPECT_EQ(pids.count(s.pid), 1u) << "PID " << s.pid;
                ++wanted;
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
    for (const auto& p : mkdisc::presetList())
        EXPECT_NE(list.output.find(p.name + " "), std::string::npos) << p.name;
    EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), long(mkdisc::presetList().size()));

    qo_test::TempFolder dir("mkdisc-test");
    ASSERT_EQ(run(std::string(MKDISC_TOOL) + " --preset seekflag " + quoted(dir.path()) + " >/dev/null").status, 0);
    EXPECT_EQ(mkdisc::truthToJson(mkdisc::loadTruth(dir.path() / "truth.json")),
              mkdisc::truthToJson(presetDisc("seekflag").truth));
}

TEST(MkdiscTool, WritesFromADescriptionAndFailsCleanly)
{
    qo_test::TempFolder dir("mkdisc-test");
    const auto desc = dir.path() / "disc.json";
    std::ofstream(desc) << R"({"clips": [{"number": 3, "duration": 16200000, "programmes": [{"streams": [
        {"pid": 4113, "codingType": 27, "format": 5, "rate": 3}]}]}],
        "playlists": [{"number": 42, "items": [{"clip": 3}]}]})";
    ASSERT_EQ(run(std::string(MKDISC_TOOL) + " " + quoted(desc) + " " + quoted(dir.path() / "out") + " >/dev/null")
                  .status, 0);
    const auto truth = mkdisc::loadTruth(dir.path() / "out" / "truth.json");
    EXPECT_EQ(truth.playlist(42).duration, 16200000u);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "BDMV" / "STREAM" / "00003.m2ts"));

    std::ofstream(desc) << R"({"clips": [{"colour": 1}]})";
    EXPECT_EQ(run(std::string(MKDISC_TOOL) + " " + quoted(desc) + " " + quoted(dir.path() / "bad") + " 2>/dev/null")
                  .status, 1);
    EXPECT_EQ(run(std::string(MKDISC_TOOL) + " --preset nosuch " + quoted(dir.path()) + " 2>/dev/null").status, 1);
    EXPECT_EQ(run(std::string(MKDISC_TOOL) + " 2>/dev/null").status, 2);
}

// A real H.264 + AC-3 stream from ffmpeg, wrapped: libbluray reads it back
// whole, and what it delivers still decodes.
TEST(MkdiscTool, WrapsAnFfmpegTransportStream)
{
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("bd_splice");
    qo_test::TempFolder dir("mkdisc-test");
    const auto ts = dir.path() / "source.m2ts";
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720:rate=25:duration=6 -f lavfi "
                  "-i sine=frequency=440:duration=6:sample_rate=48000 -c:v libx264 -g 25 -pix_fmt yuv420p "
                  "-c:a ac3 -ac 2 -f mpegts -mpegts_m2ts_mode 1 " + quoted(ts)).status, 0);
    const auto disc = dir.path() / "disc";
    ASSERT_EQ(run(std::string(MKDISC_TOOL) + " --from-ts " + quoted(ts) + " " + quoted(disc) + " --lang deu >/dev/null")
                  .status, 0);
    const auto truth = mkdisc::loadTruth(disc / "truth.json");
    const auto& clip = truth.clip(1);
    ASSERT_EQ(clip.programmes.size(), 1u);
    ASSERT_EQ(clip.programmes[0].streams.size(), 2u);
    const auto& video = clip.programmes[0].streams[0];
    const auto& audio = clip.programmes[0].streams[1];
    EXPECT_EQ(video.codingType, 0x1B);
    EXPECT_EQ(video.format, 5);  // 720p, from the SPS
    EXPECT_EQ(video.rate, 3);    // 25 Hz, from the PTS spacing
    EXPECT_EQ(audio.codingType, 0x81);
    EXPECT_EQ(audio.lang, "deu");
    const auto& item = truth.playlist(0).items[0];
    EXPECT_EQ(item.entryPoints.size(), 6u);  // one key frame a second

    const auto source = qo_test::fileBytes(ts);
    for (const auto& ep : item.entryPoints)
        EXPECT_TRUE(source[size_t(ep.packet) * mkdisc::kPacketSize + 5] & 0x40) << "packet " << ep.packet;
    const auto spliced = dir.path() / "spliced.m2ts";
    ASSERT_EQ(run("bd_splice -p 0 " + quoted(disc) + " " + quoted(spliced) + " 2>/dev/null").status, 0);
    const auto got = qo_test::fileBytes(spliced);
    ASSERT_GE(got.size(), source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), got.begin()));
    const auto decode = run("ffmpeg -v error -i " + quoted(spliced) + " -f null - 2>&1");
    EXPECT_EQ(decode.status, 0);
    EXPECT_EQ(decode.output, "");
}

}  // namespace
