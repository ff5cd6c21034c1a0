// SPDX-License-Identifier: LGPL-2.1-or-later
// The locator parse, the disc check, title selection (through bluray_open)
// and the bridge, reached through the loaded plug-in's exported symbols with
// the disc library replaced by the scripted disc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bdmv_units.h"
#include "bd_double.h"
#include "bluray_info.h"
#include "diagnostics.h"
#include "loaded_plugin.h"
#include "scripted_disc.h"

namespace {

using scripted::Failure;
using scripted::PlaylistEntry;
using scripted::ScriptedDisc;

// One second in the clock ticks that title durations are compared in; durations written without
// it, such as 100 or 200, are bare ticks.
constexpr uint64_t kSecond = bdmv::kClockHz;

using ParseFn = int (*)(BLURAY_INFO_S *, char *);
using CheckFn = int (*)(BLURAY_INFO_S *);
using OpenFn = int (*)(BLURAY_INFO_S *, const char *);
using InvokeFn = int (*)(QO_HANDLE, BLURAY_INVOKE_ID_E, void *);

// The records come from calloc, so they must go back through free and not through delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Record = std::unique_ptr<BLURAY_INFO_S, FreeDeleter>;

// Zeroed means an empty url, null bd and title_info, and playlist 0. As 0 is itself a playlist
// number, a test that wants the longest title must set playlist to -1 first.
Record zeroedRecord()
{
    return Record(static_cast<BLURAY_INFO_S *>(std::calloc(1, sizeof(BLURAY_INFO_S))));
}

// A disc of the given listed titles; beside them the disc holds the
// described playlists (bd_get_playlist_info gives their information) and the
// undescribed ones, all of which bd_select_playlist takes.
std::unique_ptr<ScriptedDisc> titleDisc(std::vector<PlaylistEntry> listed, std::vector<PlaylistEntry> described = {},
                                        std::set<uint32_t> undescribed = {})
{
    // The reset comes before install, so each disc starts afresh even when one test scripts
    // several in turn, and the calls counted afterwards are this disc's own.
    bd_double::reset();
    scripted::Title title;
    title.titleList = std::move(listed);
    title.describedPlaylists = std::move(described);
    title.unlistedPlaylists = std::move(undescribed);
    auto disc = std::make_unique<ScriptedDisc>(std::move(title));
    disc->install();
    return disc;
}

// What the caller does with a record bluray_open left, successful or not.
void releaseAsTheCaller(BLURAY_INFO_S *record)
{
    // Title information goes back before its disc is closed. Each pointer is nulled once released,
    // so a second call on the same record does nothing.
    if (record->title_info != nullptr) {
        bd_free_title_info(record->title_info);
        record->title_info = nullptr;
    }
    if (record->bd != nullptr) {
        bd_close(record->bd);
        record->bd = nullptr;
    }
}

// Once the caller has released: nothing left open or lent, nothing misused,
// and every title information asked for the default angle.
void expectAllReturned(const ScriptedDisc &disc)
{
    EXPECT_EQ(disc.ledger().discsOpen(), 0);
    EXPECT_EQ(disc.ledger().titleInfosOut(), 0);
    // The streamed front() is evaluated only when the expectation fails, so an empty list is not
    // asked for its first entry.
    EXPECT_TRUE(disc.ledger().problems().empty()) << disc.ledger().problems().front();
    for (unsigned angle : disc.infoAngles) {
        EXPECT_EQ(angle, 0u);
    }
}

// The plug-in is loaded once for the suite, while the double is reset on both sides of each test:
// hooks may capture a test's locals by reference, as the one for getInfoClpi does, and must not
// serve a later test.
class LocatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qo_test::plugin(); }
    void SetUp() override { bd_double::reset(); }
    void TearDown() override { bd_double::reset(); }
};

// For a refused locator url and playlist are placeholders, as the test then checks the record
// against its starting values instead.
struct ParseCase {
    const char *locator;
    int result;
    const char *url;
    int32_t playlist;
};

// The path ends at the first question mark, and the playlist option is found anywhere behind it,
// even inside a longer word: myplaylist=12 gives 12. Leading blanks and trailing letters around
// the number are tolerated, so "  42x" gives 42. A missing value gives -1, the request for the
// longest title, but a value without digits, as in abc, gives playlist 0.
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
        // No accepted case expects 12345, so a parse that forgets to set the playlist shows up, as
        // does a refusal that writes to it.
        record->playlist = 12345;
        // The parse takes a writable pointer, so it gets a copy; comparing that copy with the
        // literal afterwards reveals any write into it.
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

// Both sides of the length limit are tried: the slash and 1022 letters make 1023 characters, which
// fit with the terminator, and one letter more is refused whole rather than cut short.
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

    // A new record is needed because the first one already holds a path, which would hide whether
    // the refusal left url empty.
    Record fresh = zeroedRecord();
    std::string tooLong = "bluray:/" + std::string(1023, 'p') + "?playlist=2";
    EXPECT_EQ(parse(fresh.get(), tooLong.data()), -1);
    EXPECT_EQ(fresh->url[0], '\0');
    // Without a question mark the path runs to the end of the string, so the limit must hold there
    // too.
    std::string tooLongNoOptions = "bluray:/" + std::string(2000, 'p');
    EXPECT_EQ(parse(fresh.get(), tooLongNoOptions.data()), -1);
    EXPECT_EQ(fresh->url[0], '\0');
}

// The checks run from the outside in: null record, no open disc, no disc information, no Blu-ray
// structure. The first two must be refused before the disc library is asked anything.
TEST_F(LocatorTest, ChecksTheDisc)
{
    auto check = qo_test::exported<CheckFn>("check_disc_info");
    Record record = zeroedRecord();
    EXPECT_EQ(check(nullptr), -1);
    EXPECT_EQ(check(record.get()), -1) << "no disc open";
    EXPECT_EQ(bd_double::calls("bd_get_disc_info"), 0);

    std::unique_ptr<ScriptedDisc> disc = titleDisc({{1, 100}});
    record->bd = bd_open("/disc", nullptr);
    ASSERT_EQ(record->bd, disc->ledger().handle(0));
    // The fault covers the first call alone; the two checks after it get real answers, which makes
    // the three calls counted at the end.
    disc->faults().failCallOf("bd_get_disc_info", Failure::Null, 1);
    EXPECT_EQ(check(record.get()), -1) << "no disc information";

    disc->discInfo().bluray_detected = 0;
    EXPECT_EQ(check(record.get()), -1) << "no Blu-ray structure";
    disc->discInfo().bluray_detected = 1;
    EXPECT_EQ(check(record.get()), 0);
    EXPECT_EQ(bd_double::calls("bd_get_disc_info"), 3);
    releaseAsTheCaller(record.get());
    expectAllReturned(*disc);
}

// Playlists 2 and 3 are equally long, so the earlier one must win: a later title replaces the
// choice only if it is strictly longer.
TEST_F(LocatorTest, OpensTheLongestTitleWithTiesToTheLowerIndex)
{
    std::unique_ptr<ScriptedDisc> disc = titleDisc({{1, 100}, {2, 300 * kSecond}, {3, 300 * kSecond}, {4, 200}});
    auto open = qo_test::exported<OpenFn>("bluray_open");
    Record record = zeroedRecord();
    record->playlist = -1;
    ASSERT_EQ(open(record.get(), "/disc"), 0);
    EXPECT_EQ(record->bd, disc->ledger().handle(0));
    EXPECT_EQ(disc->openedPath, "/disc");
    ASSERT_EQ(disc->titleListRequests.size(), 1u);
    // Pins the filter handed to the disc library, since other values could change which titles are
    // listed and so which one is the longest.
    EXPECT_EQ(disc->titleListRequests[0].flags, 3);
    EXPECT_EQ(disc->titleListRequests[0].minTitleLength, 180u);
    // The -1 of the request is replaced by the number of the playlist chosen.
    EXPECT_EQ(record->playlist, 2);
    EXPECT_EQ(record->duration, 300 * kSecond);
    ASSERT_NE(record->title_info, nullptr);
    EXPECT_EQ(record->title_info->playlist, 2u);
    EXPECT_EQ(record->title_info->idx, 1u);
    EXPECT_EQ(disc->ledger().titleInfosOut(), 1) << "every unused title information is released";
    // Selection goes by playlist number, not by title index: the chosen title has index 1 and
    // playlist 2.
    EXPECT_EQ(disc->selectedPlaylists, std::vector<uint32_t>{2});
    EXPECT_EQ(bd_double::calls("bd_select_angle"), 1);
    EXPECT_EQ(bd_double::calls("bd_seek_chapter"), 0);
    releaseAsTheCaller(record.get());
    expectAllReturned(*disc);
}

// The scripted disc library has no file layer (bd_init, bd_open_files), as
// libbluray before 1.2: the disc opens unguarded and, with diagnostics on,
// the plug-in says so in one line.
TEST_F(LocatorTest, ADiscLibraryWithoutTheFileLayerIsAnnouncedAsUnchecked)
{
    std::unique_ptr<ScriptedDisc> disc = titleDisc({{1, 100}});
    auto open = qo_test::exported<OpenFn>("bluray_open");
    Record record = zeroedRecord();
    record->playlist = -1;
    // Starts as a failure, so a lambda that was not run cannot pass for a successful open.
    int result = -1;
    std::string reports = qo_test::diagnosticsOf([&] { result = open(record.get(), "/disc"); });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(disc->openedPath, "/disc") << "opened with bd_open";
    const std::string line = "the disc library lacks bd_init/bd_open_files: discs are opened unchecked";
    size_t at = reports.find(line);
    ASSERT_NE(at, std::string::npos) << reports;
    // Searching again from one character behind the first match finds a second copy of the line,
    // if there is one.
    EXPECT_EQ(reports.find(line, at + 1), std::string::npos) << "said once per open";
    releaseAsTheCaller(record.get());
    expectAllReturned(*disc);
}

// A named playlist must win over the longest title: the longest listed is 2, with 300 ticks, and
// no case asks for it. When no information can be had, as for 801, the open still succeeds, with
// duration 0 and a null title_info.
TEST_F(LocatorTest, OpensTheRequestedPlaylistListedOrNot)
{
    struct Case {
        int32_t playlist;
        uint64_t duration;
        bool keepsInfo;
    };
    // 800 is on the disc but left out of the list (short, or a duplicate):
    // its own playlist information gives the duration; 801 is neither listed
    // nor described, and the disc library still selects it.
    const Case cases[] = {{4, 200, true}, {1, 100, true}, {800, 50 * kSecond, true}, {801, 0, false}};
    auto open = qo_test::exported<OpenFn>("bluray_open");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.playlist);
        std::unique_ptr<ScriptedDisc> disc = titleDisc({{1, 100}, {2, 300}, {4, 200}}, {{800, 50 * kSecond}}, {801});
        Record record = zeroedRecord();
        record->playlist = c.playlist;
        ASSERT_EQ(open(record.get(), "/disc"), 0);
        EXPECT_EQ(record->playlist, c.playlist);
        EXPECT_EQ(record->duration, c.duration);
        EXPECT_EQ(record->title_info != nullptr, c.keepsInfo);
        // Information borrowed while searching the list must have been returned by now; at most
        // the one kept in the record is still out.
        EXPECT_EQ(disc->ledger().titleInfosOut(), c.keepsInfo ? 1 : 0);
        EXPECT_EQ(disc->selectedPlaylists, std::vector<uint32_t>{static_cast<uint32_t>(c.playlist)});
        if (record->title_info) {
            EXPECT_EQ(record->title_info->playlist, static_cast<uint32_t>(c.playlist));
        }
        releaseAsTheCaller(record.get());
        expectAllReturned(*disc);
    }
}

// An empty title list is fatal only when the longest title is wanted. A named playlist gets its
// duration from its own information and is then selected.
TEST_F(LocatorTest, ADiscWithoutListedTitlesStillOpensANamedPlaylist)
{
    auto open = qo_test::exported<OpenFn>("bluray_open");
    {
        std::unique_ptr<ScriptedDisc> disc = titleDisc({}, {{7, 60 * kSecond}});
        Record record = zeroedRecord();
        record->playlist = 7;
        ASSERT_EQ(open(record.get(), "/disc"), 0);
        EXPECT_EQ(record->duration, 60 * kSecond);
        ASSERT_NE(record->title_info, nullptr);
        EXPECT_EQ(record->title_info->playlist, 7u);
        EXPECT_EQ(disc->selectedPlaylists, std::vector<uint32_t>{7});
        releaseAsTheCaller(record.get());
        expectAllReturned(*disc);
    }
    {
        std::unique_ptr<ScriptedDisc> disc = titleDisc({}, {{7, 60 * kSecond}});
        // bd_select_playlist answers 0 when it fails, and the open must treat that as an error
        // although the title information was found.
        disc->faults().failCallOf("bd_select_playlist", Failure::Zero);
        Record record = zeroedRecord();
        record->playlist = 7;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "the disc library cannot select it";
        EXPECT_NE(record->title_info, nullptr) << "kept for the caller's release";
        EXPECT_EQ(disc->selectedPlaylists, std::vector<uint32_t>{7});
        releaseAsTheCaller(record.get());
        expectAllReturned(*disc);
    }
    {
        std::unique_ptr<ScriptedDisc> disc = titleDisc({}, {{7, 60 * kSecond}});
        Record record = zeroedRecord();
        record->playlist = -1;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "without a playlist the longest listed title is needed";
        // The open gives up before selecting, so the -1 is not passed on as a playlist number.
        EXPECT_EQ(disc->selectedPlaylists, std::vector<uint32_t>{});
        EXPECT_EQ(record->title_info, nullptr);
        releaseAsTheCaller(record.get());
        expectAllReturned(*disc);
    }
}

// A failed open does not clean up after itself: the disc and title information it got stay in the
// record, and the caller must release them just as after a success. Each case therefore ends with
// the ledger check.
TEST_F(LocatorTest, OpenFailuresLeaveWhatWasAcquiredToTheCaller)
{
    auto open = qo_test::exported<OpenFn>("bluray_open");
    {
        std::unique_ptr<ScriptedDisc> disc = titleDisc({{1, 100}});
        disc->faults().failCallOf("bd_open", Failure::Null);
        Record record = zeroedRecord();
        EXPECT_EQ(open(nullptr, "/disc"), -1);
        EXPECT_EQ(open(record.get(), nullptr), -1);
        // Null arguments are refused before the disc library is reached, so the armed fault is
        // still unused and the next open is the first to meet it.
        EXPECT_EQ(bd_double::calls("bd_open"), 0);
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "bd_open fails";
        EXPECT_EQ(bd_double::calls("bd_open"), 1);
        EXPECT_EQ(record->bd, nullptr);
        EXPECT_EQ(disc->ledger().discsOpened(), 0);
        expectAllReturned(*disc);
    }
    {
        std::unique_ptr<ScriptedDisc> disc = titleDisc({});
        Record record = zeroedRecord();
        record->playlist = -1;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "no relevant title";
        EXPECT_EQ(record->bd, disc->ledger().handle(0));
        EXPECT_EQ(disc->ledger().discsOpen(), 1) << "the caller closes the disc";
        EXPECT_TRUE(disc->releases.empty());
        EXPECT_EQ(bd_double::calls("bd_select_playlist"), 0);
        releaseAsTheCaller(record.get());
        expectAllReturned(*disc);
    }
    {
        // Here titles are listed but none is longer than 0, so none is chosen and playlist stays
        // -1. Unlike with an empty list, selection is still tried: -1 becomes 0xFFFFFFFF as an
        // unsigned number, and the disc library refuses it.
        std::unique_ptr<ScriptedDisc> disc = titleDisc({{1, 0}, {2, 0}});
        Record record = zeroedRecord();
        record->playlist = -1;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "no playlist of that number";
        EXPECT_EQ(record->title_info, nullptr) << "a title of duration 0 is never chosen";
        EXPECT_EQ(disc->ledger().titleInfosOut(), 0);
        EXPECT_EQ(disc->selectedPlaylists, std::vector<uint32_t>{0xFFFFFFFFu});
        releaseAsTheCaller(record.get());
        expectAllReturned(*disc);
    }
    {
        std::unique_ptr<ScriptedDisc> disc = titleDisc({{5, 500}});
        disc->faults().failCallOf("bd_select_playlist", Failure::Zero);
        Record record = zeroedRecord();
        record->playlist = -1;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "playlist not selectable";
        EXPECT_NE(record->title_info, nullptr) << "kept for the caller's release";
        EXPECT_EQ(disc->selectedPlaylists, std::vector<uint32_t>{5});
        // The angle is selected only after the playlist has been, so a refused playlist must end
        // the open first.
        EXPECT_EQ(bd_double::calls("bd_select_angle"), 0);
        releaseAsTheCaller(record.get());
        expectAllReturned(*disc);
    }
    {
        std::unique_ptr<ScriptedDisc> disc = titleDisc({{5, 500}});
        // As a signed 32-bit value 0x80000000 is -2147483648. It has to count as no titles,
        // without one request for title information.
        bd_double::hooks().getTitles = [](BLURAY *, uint8_t, uint32_t) { return 0x80000000u; };
        Record record = zeroedRecord();
        record->playlist = -1;
        EXPECT_EQ(open(record.get(), "/disc"), -1) << "a count negative as a signed value";
        EXPECT_EQ(record->title_info, nullptr);
        EXPECT_EQ(bd_double::calls("bd_get_title_info"), 0);
        releaseAsTheCaller(record.get());
        expectAllReturned(*disc);
    }
}

// The handle given to bluray_invoke is the address of the record itself. The disc is opened
// directly with bd_open, so title_info stays null and the release at the end closes just the disc.
TEST_F(LocatorTest, BridgesTheExtensionOperations)
{
    auto invoke = qo_test::exported<InvokeFn>("bluray_invoke");
    std::unique_ptr<ScriptedDisc> disc = titleDisc({{1, 100}});
    disc->title().programmeCount = 2;
    Record record = zeroedRecord();
    record->bd = bd_open("/disc", nullptr);
    ASSERT_EQ(record->bd, disc->ledger().handle(0));
    auto handle = reinterpret_cast<QO_HANDLE>(record.get());
    int32_t value = 3;

    // Comparing the whole call table before and after shows that none of the four requests reached
    // the disc library.
    const std::map<std::string, int> before = bd_double::allCalls();
    EXPECT_EQ(invoke(0, BLURAY_INVOKE_SETSEEKFLAG, &value), -1);
    EXPECT_EQ(invoke(handle, BLURAY_INVOKE_SETSEEKFLAG, nullptr), -1);
    // The null argument is checked before the operation: unknown operation 7 answers -1 with a
    // null pointer, but 0 with a valid one.
    EXPECT_EQ(invoke(handle, static_cast<BLURAY_INVOKE_ID_E>(7), nullptr), -1);
    EXPECT_EQ(invoke(handle, static_cast<BLURAY_INVOKE_ID_E>(7), &value), 0);
    EXPECT_EQ(bd_double::allCalls(), before) << "nothing is called for these";

    // The disc records the flag; its answer passes through, whatever it is.
    auto modelled = bd_double::hooks().setSeekFlag;
    bd_double::hooks().setSeekFlag = [modelled](BLURAY *bd, int flag) {
        modelled(bd, flag);
        return 5;
    };
    for (int32_t host : {0, 1, 2, 3, -1}) {
        value = host;
        EXPECT_EQ(invoke(handle, BLURAY_INVOKE_SETSEEKFLAG, &value), 5);
    }
    // The bridge reduces the host's value to 0 or 1: 0 stays 0, while 1, 2, 3 and -1 all arrive as
    // 1.
    EXPECT_EQ(disc->seekFlags, (std::vector<int>{0, 1, 1, 1, 1}));

    // Starts at 0, so the 2 must have been written through the pointer; the return value reports
    // success and not the count.
    int32_t count = 0;
    EXPECT_EQ(invoke(handle, BLURAY_INVOKE_GETPROGRAMMENUM, &count), 0);
    EXPECT_EQ(count, 2);

    BLURAY_PROGRAMME_INFO_S programmes[2]{};
    // The hook checks that the record's disc and the caller's array arrive unchanged. Its -7
    // differs from the -1 the bridge uses for refusals, so the answer must be the library's own.
    bd_double::hooks().getInfoClpi = [&](BLURAY *bd, BLURAY_PROGRAMME_INFO_S *p) {
        EXPECT_EQ(bd, record->bd);
        EXPECT_EQ(p, programmes);
        return -7;
    };
    EXPECT_EQ(invoke(handle, BLURAY_INVOKE_GETPROGRAMMEINFO, programmes), -7) << "a failure passes through";
    releaseAsTheCaller(record.get());
    expectAllReturned(*disc);
}

} // namespace
