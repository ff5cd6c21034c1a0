// The locator parse, the disc check, title selection (through bluray_open)
// and the bridge, reached through the loaded plug-in's exported symbols with
// the disc library replaced by scripted doubles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bd_double.h"
#include "bluray_info.h"
#include "loaded_plugin.h"

namespace {

using ParseFn = int (*)(BLURAY_INFO_S *, char *);
using CheckFn = int (*)(BLURAY_INFO_S *);
using OpenFn = int (*)(BLURAY_INFO_S *, const char *);
using InvokeFn = int (*)(QO_HANDLE, BLURAY_INVOKE_ID_E, void *);

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Record = std::unique_ptr<BLURAY_INFO_S, FreeDeleter>;

Record zeroedRecord()
{
    return Record(static_cast<BLURAY_INFO_S *>(std::calloc(1, sizeof(BLURAY_INFO_S))));
}

class LocatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qo_test::plugin(); }
    void SetUp() override { bd_double::reset(); }
    void TearDown() override { bd_double::reset(); }
};

struct ParseCase {
    const char *locator;
    int result;
    const char *url;
    int32_t playlist;
};

TEST_F(LocatorTest, ParsesLocators)
{
    const ParseCase cases[] = {
        {"bluray:/mnt/bd?playlist=800", 0, "/mnt/bd", 800},
        {"bluray:/mnt/bd?", 0, "/mnt/bd", -1},
        {"bluray:/mnt/bd?playlist=", 0, "/mnt/bd", -1},
        {"bluray:/mnt/bd?playlist", 0, "/mnt/bd", -1},
        {"bluray:/mnt/bd?angle=2&playlist=5", 0, "/mnt/bd", 5},
        {"bluray:/mnt/bd?myplaylist=12", 0, "/mnt/bd", 12},
        {"bluray:/mnt/bd?playlist=abc", 0, "/mnt/bd", 0},
        {"bluray:/mnt/bd?playlist=-3", 0, "/mnt/bd", -3},
        // Playlist files are named with five digits: 0 to 99999. Numbers of a
        // greater magnitude, those that overflow included, are refused alike
        // on every target.
        {"bluray:/mnt/bd?playlist=99999", 0, "/mnt/bd", 99999},
        {"bluray:/mnt/bd?playlist=-99999", 0, "/mnt/bd", -99999},
        {"bluray:/mnt/bd?playlist=0000000000000000000001", 0, "/mnt/bd", 1},
        {"bluray:/mnt/bd?playlist=+7", 0, "/mnt/bd", 7},
        {"bluray:/mnt/bd?playlist=100000", -1, nullptr, 0},
        {"bluray:/mnt/bd?playlist=-100000", -1, nullptr, 0},
        {"bluray:/mnt/bd?playlist=2147483648", -1, nullptr, 0},
        {"bluray:/mnt/bd?playlist=4294967297", -1, nullptr, 0},
        {"bluray:/mnt/bd?playlist=-2147483649", -1, nullptr, 0},
        {"bluray:/mnt/bd?playlist=99999999999999999999999", -1, nullptr, 0},
        {"bluray:/mnt/bd?playlist=  42x", 0, "/mnt/bd", 42},
        {"bluray:/mnt/bd?playlist:=7", 0, "/mnt/bd", 7},
        {"bluray:/a?b?playlist=3", 0, "/a", 3},
        {"bluray:?playlist=1", 0, "", 1},
        // Without options the whole rest is the path and the longest title plays.
        {"bluray:/mnt/bd", 0, "/mnt/bd", -1},
        {"bluray:", 0, "", -1},
        {"BLURAY:/mnt/bd?playlist=1", -1, nullptr, 0},
        {"file:/mnt/bd", -1, nullptr, 0},
        {" bluray:/mnt/bd?playlist=1", -1, nullptr, 0},
        {"", -1, nullptr, 0},
    };
    auto parse = qo_test::exported<ParseFn>("blurayParsefilename");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locator);
        Record record = zeroedRecord();
        record->playlist = 12345;
        std::string locator = c.locator;
        ASSERT_EQ(parse(record.get(), locator.data()), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(record->url, c.url);
            EXPECT_EQ(record->playlist, c.playlist);
        } else {
            EXPECT_EQ(record->url[0], '\0');
            EXPECT_EQ(record->playlist, 12345) << "a refused locator leaves the record unchanged";
        }
        EXPECT_EQ(std::string(c.locator), locator) << "the locator itself is not changed";
    }
}

TEST_F(LocatorTest, RefusesNullArgumentsAndOverlongPaths)
{
    auto parse = qo_test::exported<ParseFn>("blurayParsefilename");
    Record record = zeroedRecord();
    EXPECT_EQ(parse(record.get(), nullptr), -1);
    std::string ok = "bluray:/x";
    EXPECT_EQ(parse(nullptr, ok.data()), -1);

    // The record's url holds 1023 characters and the terminator.
    std::string longest = "bluray:/" + std::string(1022, 'p') + "?playlist=2";
    ASSERT_EQ(parse(record.get(), longest.data()), 0);
    EXPECT_EQ(std::strlen(record->url), 1023u);
    EXPECT_EQ(record->playlist, 2);

    Record fresh = zeroedRecord();
    std::string tooLong = "bluray:/" + std::string(1023, 'p') + "?playlist=2";
    EXPECT_EQ(parse(fresh.get(), tooLong.data()), -1);
    EXPECT_EQ(fresh->url[0], '\0');
    std::string tooLongNoOptions = "bluray:/" + std::string(2000, 'p');
    EXPECT_EQ(parse(fresh.get(), tooLongNoOptions.data()), -1);
    EXPECT_EQ(fresh->url[0], '\0');
}

TEST_F(LocatorTest, ChecksTheDisc)
{
    auto check = qo_test::exported<CheckFn>("check_disc_info");
    Record record = zeroedRecord();
    EXPECT_EQ(check(nullptr), -1);
    EXPECT_EQ(check(record.get()), -1) << "no disc open";
    EXPECT_EQ(bd_double::calls("bd_get_disc_info"), 0);

    record->bd = bd_double::fakeDisc();
    EXPECT_EQ(check(record.get()), -1) << "no disc information";

    BLURAY_DISC_INFO info{};
    bd_double::hooks().discInfo = [&](BLURAY *) { return &info; };
    EXPECT_EQ(check(record.get()), -1) << "no Blu-ray structure";
    info.bluray_detected = 1;
    EXPECT_EQ(check(record.get()), 0);
}

// A scripted disc of listed titles, tracking every title information handed out.
class TitleDisc {
public:
    struct Title {
        uint32_t playlist;
        uint64_t duration;
    };
    // unlisted: playlists on the disc that the title list leaves out.
    explicit TitleDisc(std::vector<Title> titles, int selectResult = 1, std::vector<Title> unlisted = {})
        : titles_(std::move(titles)), unlisted_(std::move(unlisted))
    {
        auto &h = bd_double::hooks();
        h.playlistInfo = [this](BLURAY *, uint32_t playlist, unsigned angle) -> BLURAY_TITLE_INFO * {
            EXPECT_EQ(angle, 0u);
            for (const Title &t : unlisted_) {
                if (t.playlist == playlist) {
                    return handOut(0xFFFFFFFFu, t);
                }
            }
            return nullptr;
        };
        h.open = [](const char *, const char *) { return bd_double::fakeDisc(); };
        h.getTitles = [this](BLURAY *, uint8_t flags, uint32_t minLength) {
            flags_ = flags;
            minLength_ = minLength;
            return static_cast<uint32_t>(titles_.size());
        };
        h.titleInfo = [this](BLURAY *, uint32_t index, unsigned angle) -> BLURAY_TITLE_INFO * {
            EXPECT_EQ(angle, 0u);
            if (index >= titles_.size()) {
                return nullptr;
            }
            return handOut(index, titles_[index]);
        };
        h.freeTitleInfo = [this](BLURAY_TITLE_INFO *info) {
            EXPECT_EQ(live_.erase(info), 1u) << "freed a title information twice or never handed out";
            std::free(info);
        };
        h.selectPlaylist = [this, selectResult](BLURAY *, uint32_t playlist) {
            selected_.push_back(playlist);
            return selectResult;
        };
        h.selectAngle = [](BLURAY *, unsigned) { return 1; };
    }
    ~TitleDisc()
    {
        for (auto *info : live_) {
            std::free(info);
        }
    }
    size_t liveTitleInfos() const { return live_.size(); }
    const std::vector<uint32_t> &selected() const { return selected_; }
    uint8_t flags() const { return flags_; }
    uint32_t minLength() const { return minLength_; }

private:
    BLURAY_TITLE_INFO *handOut(uint32_t index, const Title &title)
    {
        auto *info = static_cast<BLURAY_TITLE_INFO *>(std::calloc(1, sizeof(BLURAY_TITLE_INFO)));
        info->idx = index;
        info->playlist = title.playlist;
        info->duration = title.duration;
        live_.insert(info);
        return info;
    }

    std::vector<Title> titles_;
    std::vector<Title> unlisted_;
    std::set<BLURAY_TITLE_INFO *> live_;
    std::vector<uint32_t> selected_;
    uint8_t flags_ = 0;
    uint32_t minLength_ = 0;
};

TEST_F(LocatorTest, OpensTheLongestTitleWithTiesToTheLowerIndex)
{
    TitleDisc disc({{1, 100}, {2, 300 * 90000ull}, {3, 300 * 90000ull}, {4, 200}});
    auto open = qo_test::exported<OpenFn>("bluray_open");
    Record record = zeroedRecord();
    record->playlist = -1;
    ASSERT_EQ(open(record.get(), "/disc"), 0);
    EXPECT_EQ(disc.flags(), 3);
    EXPECT_EQ(disc.minLength(), 180u);
    EXPECT_EQ(record->playlist, 2);
    EXPECT_EQ(record->duration, 300 * 90000ull);
    ASSERT_NE(record->title_info, nullptr);
    EXPECT_EQ(record->title_info->playlist, 2u);
    EXPECT_EQ(disc.liveTitleInfos(), 1u) << "every unused title information is released";
    EXPECT_EQ(disc.selected(), std::vector<uint32_t>{2});
    EXPECT_EQ(bd_double::calls("bd_select_angle"), 1);
    EXPECT_EQ(bd_double::calls("bd_seek_chapter"), 0);
    bd_free_title_info(record->title_info);
}

TEST_F(LocatorTest, OpensTheRequestedPlaylistListedOrNot)
{
    struct Case {
        int32_t playlist;
        uint64_t duration;
        bool keepsInfo;
    };
    // 800 is on the disc but left out of the list (short, or a duplicate):
    // its own playlist information gives the duration; 801 is not on the
    // disc's list nor described, and is still handed to the disc library.
    const Case cases[] = {{4, 200, true}, {1, 100, true}, {800, 50 * 90000ull, true}, {801, 0, false}};
    auto open = qo_test::exported<OpenFn>("bluray_open");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.playlist);
        bd_double::reset();
        TitleDisc disc({{1, 100}, {2, 300}, {4, 200}}, 1, {{800, 50 * 90000ull}});
        Record record = zeroedRecord();
        record->playlist = c.playlist;
        ASSERT_EQ(open(record.get(), "/disc"), 0);
        EXPECT_EQ(record->playlist, c.playlist);
        EXPECT_EQ(record->duration, c.duration);
        EXPECT_EQ(record->title_info != nullptr, c.keepsInfo);
        EXPECT_EQ(disc.liveTitleInfos(), c.keepsInfo ? 1u : 0u);
        EXPECT_EQ(disc.selected(), std::vector<uint32_t>{static_cast<uint32_t>(c.playlist)});
        if (record->title_info) {
            EXPECT_EQ(record->title_info->playlist, static_cast<uint32_t>(c.playlist));
            bd_free_title_info(record->title_info);
        }
    }
}

TEST_F(LocatorTest, ADiscWithoutListedTitlesStillOpensANamedPlaylist)
{
    auto open = qo_test::exported<OpenFn>("bluray_open");
    {
        TitleDisc disc({}, 1, {{7, 60 * 90000ull}});
        Record record = zeroedRecord();
        record->playlist = 7;
        ASSERT_EQ(open(record.get(), "/disc"), 0);
        EXPECT_EQ(record->duration, 60 * 90000ull);
        ASSERT_NE(record->title_info, nullptr);
        EXPECT_EQ(disc.selected(), std::vector<uint32_t>{7});
        bd_free_title_info(record->title_info);
    }
    {
        bd_double::reset();
        TitleDisc disc({}, 0, {{7, 60 * 90000ull}});
        Record record = zeroedRecord();
        record->playlist = 7;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "the disc library cannot select it";
        bd_free_title_info(record->title_info);
    }
    {
        bd_double::reset();
        TitleDisc disc({}, 1, {{7, 60 * 90000ull}});
        Record record = zeroedRecord();
        record->playlist = -1;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "without a playlist the longest listed title is needed";
        EXPECT_EQ(disc.selected(), std::vector<uint32_t>{});
    }
}

TEST_F(LocatorTest, OpenFailuresLeaveWhatWasAcquiredToTheCaller)
{
    auto open = qo_test::exported<OpenFn>("bluray_open");
    {
        Record record = zeroedRecord();
        EXPECT_EQ(open(nullptr, "/disc"), -1);
        EXPECT_EQ(open(record.get(), nullptr), -1);
        EXPECT_EQ(bd_double::calls("bd_open"), 0);
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "bd_open fails";
        EXPECT_EQ(record->bd, nullptr);
    }
    {
        TitleDisc disc({});
        Record record = zeroedRecord();
        record->playlist = -1;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "no relevant title";
        EXPECT_EQ(record->bd, bd_double::fakeDisc());
        EXPECT_EQ(bd_double::calls("bd_close"), 0) << "the caller closes the disc";
        EXPECT_EQ(bd_double::calls("bd_select_playlist"), 0);
    }
    {
        bd_double::reset();
        TitleDisc disc({{1, 0}, {2, 0}});
        Record record = zeroedRecord();
        record->playlist = -1;
        open(record.get(), "/disc");
        EXPECT_EQ(record->title_info, nullptr) << "a title of duration 0 is never chosen";
        EXPECT_EQ(disc.liveTitleInfos(), 0u);
        EXPECT_EQ(disc.selected(), std::vector<uint32_t>{0xFFFFFFFFu});
    }
    {
        bd_double::reset();
        TitleDisc disc({{5, 500}}, /*selectResult=*/0);
        Record record = zeroedRecord();
        record->playlist = -1;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "playlist not selectable";
        EXPECT_NE(record->title_info, nullptr) << "kept for the caller's release";
        EXPECT_EQ(bd_double::calls("bd_select_angle"), 0);
        bd_free_title_info(record->title_info);
    }
    {
        bd_double::reset();
        TitleDisc disc({{5, 500}});
        bd_double::hooks().getTitles = [](BLURAY *, uint8_t, uint32_t) { return 0x80000000u; };
        Record record = zeroedRecord();
        record->playlist = -1;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "a count negative as a signed value";
    }
}

TEST_F(LocatorTest, BridgesTheExtensionOperations)
{
    auto invoke = qo_test::exported<InvokeFn>("bluray_invoke");
    Record record = zeroedRecord();
    record->bd = bd_double::fakeDisc();
    auto handle = reinterpret_cast<QO_HANDLE>(record.get());
    int32_t value = 3;

    EXPECT_EQ(invoke(0, BLURAY_INVOKE_SETSEEKFLAG, &value), -1);
    EXPECT_EQ(invoke(handle, BLURAY_INVOKE_SETSEEKFLAG, nullptr), -1);
    EXPECT_EQ(invoke(handle, static_cast<BLURAY_INVOKE_ID_E>(7), nullptr), -1);
    EXPECT_EQ(invoke(handle, static_cast<BLURAY_INVOKE_ID_E>(7), &value), 0);
    EXPECT_TRUE(bd_double::allCalls().empty()) << "nothing is called for these";

    std::vector<int> flags;
    bd_double::hooks().setSeekFlag = [&](BLURAY *bd, int flag) {
        EXPECT_EQ(bd, bd_double::fakeDisc());
        flags.push_back(flag);
        return 5;
    };
    for (int32_t host : {0, 1, 2, 3, -1}) {
        value = host;
        EXPECT_EQ(invoke(handle, BLURAY_INVOKE_SETSEEKFLAG, &value), 5);
    }
    EXPECT_EQ(flags, (std::vector<int>{0, 1, 1, 1, 1}));

    bd_double::hooks().getProgramNum = [](BLURAY *, int32_t *count) {
        *count = 2;
        return 0;
    };
    int32_t count = 0;
    EXPECT_EQ(invoke(handle, BLURAY_INVOKE_GETPROGRAMMENUM, &count), 0);
    EXPECT_EQ(count, 2);

    BLURAY_PROGRAMME_INFO_S programmes[2]{};
    bd_double::hooks().getInfoClpi = [&](BLURAY *, BLURAY_PROGRAMME_INFO_S *p) {
        EXPECT_EQ(p, programmes);
        return -7;
    };
    EXPECT_EQ(invoke(handle, BLURAY_INVOKE_GETPROGRAMMEINFO, programmes), -7) << "a failure passes through";
}

} // namespace
