// qohost list beside libbluray's bd_list_titles, and qohost timeline beside
// the truth file, on every generated disc.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_bytes.h"
#include "process_runner.h"
#include "test_discs.h"

namespace {

namespace fs = std::filesystem;
using namespace qohost_test;
using nlohmann::json;

// One title line of `bd_list_titles -l`, with its language lines.
struct ListedTitle {
    // Keyed as the listing test builds its own object. nlohmann's default object keeps its keys
    // sorted, so equal facts give equal dump() text whatever the order of insertion.
    json facts;
    // The text after the six-character prefix, kept as printed with its trailing space; empty for
    // a title without such a line.
    std::string audio, pg;
};

// Titles come back in printed order. A failed run is recorded but parsing goes on, and mainTitle
// keeps its old value when no main title line is printed.
std::vector<ListedTitle> bdListTitles(const std::vector<std::string> &args, std::string *mainTitle = nullptr)
{
    std::vector<std::string> argv{"bd_list_titles"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOutput run = runProgram(argv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The runs of " +" take up the padding of right-aligned numbers. The duration is captured as
    // text, since hms() builds the same text for the other side.
    static const std::regex title(R"(index: +(\d+) duration: (\d\d:\d\d:\d\d) chapters: +(\d+) angles: +(\d+) )"
                                  R"(clips: +(\d+) \(playlist: (\d+)\.mpls\) V:(\d+) A:(\d+) +PG:(\d+) +IG:(\d+) +)"
                                  R"(SV:(\d+) SA:(\d+))");
    static const std::regex main(R"(Main title: (\d+))");
    std::vector<ListedTitle> titles;
    for (const std::string &line : lines(run.out)) {
        std::smatch m;
        if (std::regex_search(line, m, title)) {
            json facts = {{"index", std::stoi(m[1])},
                          {"duration", m[2].str()},
                          {"chapters", std::stoi(m[3])},
                          {"angles", std::stoi(m[4])},
                          {"clips", std::stoi(m[5])},
                          {"playlist", std::stoi(m[6])},
                          {"video", std::stoi(m[7])},
                          {"audio", std::stoi(m[8])},
                          {"pg", std::stoi(m[9])},
                          {"ig", std::stoi(m[10])},
                          {"secondaryVideo", std::stoi(m[11])},
                          {"secondaryAudio", std::stoi(m[12])}};
            titles.push_back({facts, "", ""});
        } else if (line.rfind("\tAUD: ", 0) == 0 && !titles.empty()) {
            // Language lines follow the title they belong to, so they go to the title pushed last;
            // one ahead of the first title is ignored. Tab, "AUD", colon and space make six
            // characters, as do those of "\tPG : ".
            titles.back().audio = line.substr(6);
        } else if (line.rfind("\tPG : ", 0) == 0 && !titles.empty()) {
            titles.back().pg = line.substr(6);
        } else if (std::regex_search(line, m, main) && mainTitle != nullptr) {
            *mainTitle = m[1];
        }
    }
    return titles;
}

// As bd_list_titles prints them: "%3.3s " each.
std::string languages(const json &list)
{
    // Each code is padded or cut to three characters before its space: "eng" and "fr" give "eng
    // fr" and two spaces. An empty list gives the empty text a title without a language line has.
    std::string text;
    for (const json &lang : list) {
        std::string code = lang.get<std::string>();
        code.resize(3, ' ');
        text += code + " ";
    }
    return text;
}

// Drops the part below a second: 3723999 ms is 3723 s and prints as 01:02:03.
std::string hms(int64_t ms)
{
    char text[32];
    int64_t s = ms / 1000;
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", (long long)(s / 3600), (long long)(s / 60 % 60),
                  (long long)(s % 60));
    return text;
}

class QohostList : public ::testing::TestWithParam<std::string> {};

TEST_P(QohostList, ShowsEveryPlaylistAsBdListTitlesDoes)
{
    fs::path disc = presetDisc(GetParam());
    mkdisc::Truth truth = truthOf(disc);
    ProcessOutput run = runQohost({"list", locatorOf(disc), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json listing = json::parse(run.out);
    const json &playlists = listing["playlists"];

    auto all = bdListTitles({"-a", "-l", disc.string()});
    // Fatal, because the loop below indexes both lists with the same i and takes entry i of each
    // as the same title.
    ASSERT_EQ(playlists.size(), all.size());
    ASSERT_EQ(playlists.size(), truth.playlists.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const json &ours = playlists[i];
        SCOPED_TRACE("playlist " + ours["playlist"].dump());
        json mine = {{"index", ours["index"]},       {"duration", hms(ours["durationMs"])},
                     {"chapters", ours["chapters"]}, {"angles", ours["angles"]},
                     {"clips", ours["clips"]},       {"playlist", ours["playlist"]}};
        // The stream counts are merged by name, so the listing's stream names must be the six used
        // in bdListTitles. An extra or a missing one makes the dumps differ.
        for (const auto &[key, value] : ours["streams"].items()) {
            mine[key] = value;
        }
        EXPECT_EQ(mine.dump(), all[i].facts.dump());
        EXPECT_EQ(languages(ours["languages"]["audio"]), all[i].audio);
        EXPECT_EQ(languages(ours["languages"]["pg"]), all[i].pg);
        const mkdisc::PlaylistTruth &expected = truth.playlist(ours["playlist"].get<uint32_t>());
        // The truth counts 90 kHz ticks, 90 to a millisecond: 16290000 ticks are 181000 ms. The
        // division drops the rest.
        EXPECT_EQ(ours["durationMs"], expected.duration / 90);
        EXPECT_EQ(ours["chapters"], expected.chapters.size());
    }

    // The plug-in's title filter is bd_list_titles' default list of 3-minute titles.
    std::string mainIndex;
    auto relevant = bdListTitles({"-s", "180", disc.string()}, &mainIndex);
    std::set<int> listed, theirs;
    // Starts below zero so that the first title is taken whatever its length. With no title at
    // all, chosen stays null, and null is then what the listing must say.
    int64_t longest = -1;
    json chosen = nullptr;
    for (const json &entry : playlists) {
        if (entry["listed"].get<bool>()) {
            listed.insert(entry["playlist"].get<int>());
            EXPECT_TRUE(entry["leftOutBecause"].is_null());
        } else {
            // The limit itself is long enough: 179999 ms is too short, while an entry of exactly
            // 180000 ms that is left out must be a duplicate.
            EXPECT_EQ(entry["leftOutBecause"], entry["durationMs"].get<int64_t>() < 180000
                                                   ? "shorter than 3 minutes"
                                                   : "a duplicate of a listed title");
        }
    }
    for (const ListedTitle &title : relevant) {
        theirs.insert(title.facts["playlist"].get<int>());
        // The longest, ties to the first: what the plug-in plays for bluray:DISC.
        int64_t ms = truth.playlist(title.facts["playlist"].get<uint32_t>()).duration / 90;
        // A strict comparison of whole milliseconds, so of two titles with equal ms the earlier
        // one stays chosen.
        if (ms > longest) {
            longest = ms;
            chosen = title.facts["playlist"];
        }
        // The main title is printed as an index into the filtered list, not as a playlist number,
        // so it is translated through the title that carries that index. Without a main title line
        // nothing matches and nothing is checked.
        if (std::to_string(title.facts["index"].get<int>()) == mainIndex) {
            EXPECT_EQ(listing["mainTitle"], title.facts["playlist"]);
        }
    }
    EXPECT_EQ(listed, theirs);
    EXPECT_EQ(listing["chosen"], chosen);
    for (const json &entry : playlists) {
        EXPECT_EQ(entry["chosen"].get<bool>(), entry["playlist"] == chosen);
    }

    // The table marks the same playlist, beside its index, and names the main title.
    ProcessOutput table = runQohost({"list", locatorOf(disc)});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    for (const json &entry : playlists) {
        char row[48];
        // The leading newline ties the match to the start of a row. Index 0 with playlist 1, when
        // chosen, must read "*", five spaces, "0 00001.mpls".
        std::snprintf(row, sizeof row, "\n%c %5d %05d.mpls", entry["chosen"].get<bool>() ? '*' : ' ',
                      entry["index"].get<int>(), entry["playlist"].get<int>());
        EXPECT_NE(table.out.find(row), std::string::npos) << row << "\n" << table.out;
    }
    if (!listing["mainTitle"].is_null()) {
        char main[48];
        std::snprintf(main, sizeof main, "\nmain      %05d.mpls", listing["mainTitle"].get<int>());
        EXPECT_NE(table.out.find(main), std::string::npos) << table.out;
    }
    // Counts asterisks in the whole table, so each preset needs exactly one chosen title and no
    // asterisk in any other text printed there.
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '*'), 2) << "one mark and its legend";
}

INSTANTIATE_TEST_SUITE_P(Presets, QohostList, ::testing::ValuesIn(generatedPresets()),
                         [](const auto &info) { return info.param; });

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t count(const std::string &text, const std::string &word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++n;
    }
    return n;
}

struct TimelineCase {
    std::string preset;
    uint32_t playlist;
};

class QohostTimeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(QohostTimeline, DrawsTheTruthsClipsChaptersEntryPointsAndTheSeeks)
{
    fs::path disc = presetDisc(GetParam().preset);
    mkdisc::Truth truth = truthOf(disc);
    const mkdisc::PlaylistTruth &playlist = truth.playlist(GetParam().playlist);
    fs::path svg = scratchFolder("timeline-" + GetParam().preset) / "title.svg";
    ProcessOutput run =
        runQohost({"timeline", locatorOf(disc, int(playlist.number)), "-o", svg.string(), "--at", "30,1:00.5"});
    // The run is judged by the drawing it leaves; its error text is shown if there is none.
    std::string picture = qo_test::fileText(svg);
    ASSERT_FALSE(picture.empty()) << run.err;
    EXPECT_EQ(picture.rfind("<?xml", 0), 0u);
    EXPECT_NE(picture.find("</svg>"), std::string::npos);

    size_t entryPoints = 0;
    for (const auto &item : playlist.items) {
        for (const auto &entry : item.entryPoints) {
            // A clip's entry points can lie outside the part an item plays. Only those from the in
            // time up to, but not at, the out time are expected: with 100 and 200, one at 100
            // counts and one at 200 does not.
            entryPoints += entry.time >= item.inTime && entry.time < item.outTime;
        }
    }
    // The class name is left open at its end, so classes that merely begin with "clip" count as
    // well.
    EXPECT_EQ(count(picture, "<rect class=\"clip"), playlist.items.size());
    EXPECT_EQ(count(picture, "class=\"chapter\""), playlist.chapters.size());
    EXPECT_EQ(count(picture, "class=\"entry-point\""), entryPoints);
    EXPECT_EQ(count(picture, "class=\"asked\""), 2u);
    // Only the start of the landing time is fixed, because a seek lands on a key frame near the
    // asked time: 0:30 to 0:39 passes here, and 1:00 to 1:09 below.
    EXPECT_NE(picture.find("asked 0:30.000: landed 0:3"), std::string::npos) << "the landing beside the asked time";
    EXPECT_NE(picture.find("asked 1:00.500: landed 1:0"), std::string::npos);

    size_t damagedUnits = 0;
    for (const auto &item : playlist.items) {
        // A clip used by two items adds its damage twice, which does no harm: only zero or not
        // zero matters below.
        damagedUnits += truth.clip(item.clip).damage.badSyncPackets.size() + truth.clip(item.clip).damage.junk.size();
    }
    if (damagedUnits == 0) {
        EXPECT_EQ(count(picture, "class=\"damaged\""), 0u);
    } else {
        EXPECT_GE(count(picture, "class=\"damaged\""), 1u);
    }
}

// The preset alone names the test and its scratch folder, so a second case on the same preset
// would need a different name for both.
INSTANTIATE_TEST_SUITE_P(Discs, QohostTimeline,
                         ::testing::Values(TimelineCase{"basic", 1}, TimelineCase{"multiclip", 1},
                                           TimelineCase{"damaged", 1}),
                         [](const auto &info) { return info.param.preset; });

} // namespace

namespace {

TEST(QohostTimelinePicture, IsAPngForAPngName)
{
    if (!haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    fs::path png = scratchFolder("timeline-png") / "title.png";
    ProcessOutput run = runQohost({"timeline", locatorOf(presetDisc("basic")), "-o", png.string(), "--at", "30"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The eight bytes every PNG file starts with.
    EXPECT_EQ(qo_test::fileText(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(fs::exists(png.string() + ".svg")) << "the drawing it was made from is gone";
}

} // namespace
