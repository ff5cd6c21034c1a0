// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening and closing the byte source: what open leaves in the handle, and
// that every failure releases what it acquired, in order.
#include <functional>

#include "byte_source_fixture.h"

namespace bytesource {
namespace {

using scripted::ScriptedDisc;
using scripted::Title;

// The title's 1,500,000 bytes exceed the 1,048,576-byte cache, so one full-size read fills the
// cache and the end flag stays clear.
TEST_F(ByteSourceTest, OpenSelectsTheTitleAndFillsTheCache)
{
    QO_HANDLE h = open(plainTitle(1500000), "bluray:/mnt/bd?playlist=1");
    ASSERT_NE(h, 0u);
    const auto &m = member(h);
    EXPECT_EQ(disc().openedPath, "/mnt/bd");
    EXPECT_EQ(disc().selectedPlaylists, std::vector<uint32_t>{1});
    // Exactly one time seek, to 0, and one read of the whole cache size are expected; an
    // additional seek or a split fill fails here.
    EXPECT_EQ(disc().timeSeeks, std::vector<uint64_t>{0});
    EXPECT_EQ(disc().readSizes, std::vector<int>{static_cast<int>(kCache)});
    EXPECT_EQ(position(h), 0);
    EXPECT_EQ(ahead(h), kCache);
    EXPECT_EQ(m.bEof, QO_FALSE);
    EXPECT_EQ(m.s64FileLen, 1500000);
    // The handle keeps milliseconds: 648,000,000 ticks at 90 per millisecond give 7,200,000.
    EXPECT_EQ(m.s64Duration, 7200000); // 648,000,000 ticks
    EXPECT_EQ(m.fd, 0);
    EXPECT_EQ(std::vector<uint8_t>(m.au8Buff, m.au8Buff + kCache), disc().title().bytes(0, kCache));
}

TEST_F(ByteSourceTest, OpenStartsOnTheFirstByteDeliveredBeforeThePointOfTimeZero)
{
    // PAT and PMT precede the first key frame; bd_seek_time(0) reports 384
    // and the first read steps back over them to byte 0.
    Title t = plainTitle(500000);
    // Packets 0 and 1 carry the tables, so the key frame starts at 2 * 192 = 384. A position taken
    // from the seek's answer would be 384 while the cache begins at byte 0, and every later offset
    // would be off by two packets.
    t.stepBack = true;
    t.timeMap = {{0, 384}};
    t.pidOf = [](uint64_t n) -> uint16_t { return n == 0 ? 0x0000 : n == 1 ? 0x0100 : 0x1011; };
    QO_HANDLE h = open(t);
    EXPECT_EQ(position(h), 0);
    EXPECT_EQ(read(h, 1000), disc().title().bytes(0, 1000));
}

TEST_F(ByteSourceTest, OpenOfAPlaylistTheListLeavesOutHasNoDuration)
{
    Title t = plainTitle(500000);
    // The playlist can still be selected but yields no title information, so the record holds a
    // null title_info and a duration of 0. TearDown then closes a handle in that state.
    t.unlistedPlaylists = {800};
    QO_HANDLE h = open(t, "bluray:/disc?playlist=800");
    EXPECT_EQ(disc().selectedPlaylists, std::vector<uint32_t>{800});
    EXPECT_EQ(member(h).s64Duration, 0);
    EXPECT_EQ(member(h).bdinfo->title_info, nullptr);
}

// One way for url_open to fail. A null breakIt leaves the scripted disc working, so the locator
// alone must cause the failure.
struct OpenFailure {
    const char *name;
    std::string locator;
    std::function<void(bd_double::Hooks &)> breakIt;
    // Compared as a whole list, so a missing, repeated or swapped release fails. Title information
    // appears only in cases that fail after it was obtained, from playlist selection onwards.
    std::vector<std::string> releases; // in order
    int opens;
};

TEST_F(ByteSourceTest, EveryFailedOpenReleasesWhatItAcquiredInOrder)
{
    const std::string longPath = "bluray:/" + std::string(1100, 'p') + "?playlist=1";
    // Static storage lets the captureless lambda below return its address; zero-initialised, it
    // reports no Blu-ray detected.
    static BLURAY_DISC_INFO notBluray{};
    const OpenFailure cases[] = {
        {"locator rejected", "file:/disc?playlist=1", nullptr, {}, 0},
        {"path too long for the record", longPath, nullptr, {}, 0},
        {"bd_open fails",
         "bluray:/disc?playlist=1",
         [](bd_double::Hooks &h) { h.open = [](const char *, const char *) { return nullptr; }; },
         {},
         1},
        {"no disc information",
         "bluray:/disc?playlist=1",
         [](bd_double::Hooks &h) { h.discInfo = [](BLURAY *) { return nullptr; }; },
         {"bd_close"},
         1},
        {"not a Blu-ray",
         "bluray:/disc?playlist=1",
         [](bd_double::Hooks &h) { h.discInfo = [](BLURAY *) { return &notBluray; }; },
         {"bd_close"},
         1},
        {"no relevant title",
         "bluray:/disc?",
         [](bd_double::Hooks &h) { h.getTitles = [](BLURAY *, uint8_t, uint32_t) { return 0u; }; },
         {"bd_close"},
         1},
        {"playlist not selectable",
         "bluray:/disc?playlist=1",
         [](bd_double::Hooks &h) { h.selectPlaylist = [](BLURAY *, uint32_t) { return 0; }; },
         {"bd_free_title_info", "bd_close"},
         1},
        {"first fill gives nothing",
         "bluray:/disc?",
         [](bd_double::Hooks &h) { h.read = [](BLURAY *, unsigned char *, int) { return 0; }; },
         {"bd_free_title_info", "bd_close"},
         1},
        {"first fill fails",
         "bluray:/disc?playlist=1",
         [](bd_double::Hooks &h) { h.read = [](BLURAY *, unsigned char *, int) { return -1; }; },
         {"bd_free_title_info", "bd_close"},
         1},
    };
    // Each case resets the hooks, installs a new disc and only then breaks one hook, so no failure
    // carries over into the next case. The local disc hides the fixture's disc(), and disc_ stays
    // null, so TearDown skips its ledger checks and the loop makes them itself.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bd_double::reset();
        ScriptedDisc disc(plainTitle(500000));
        disc.install();
        if (c.breakIt) {
            c.breakIt(bd_double::hooks());
        }
        // A nonzero marker tells a handle left alone from one that was cleared to 0.
        const QO_HANDLE untouched = 0x5A5A;
        QO_HANDLE h = untouched;
        EXPECT_EQ(proto().url_open(c.locator.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h), -1);
        EXPECT_EQ(h, untouched);
        EXPECT_EQ(disc.releases, c.releases);
        // A rejected locator must never reach bd_open; a bd_open that returns null still counts as
        // one call.
        EXPECT_EQ(bd_double::calls("bd_open"), c.opens);
        EXPECT_EQ(disc.ledger().discsOpen(), 0);
        EXPECT_EQ(disc.ledger().titleInfosOut(), 0);
        EXPECT_TRUE(disc.ledger().problems().empty()) << disc.ledger().problems().front();
    }
}

TEST_F(ByteSourceTest, CloseReleasesTitleInformationThenTheDisc)
{
    QO_HANDLE h = open(plainTitle(500000));
    EXPECT_EQ(proto().url_close(h), 0);
    // Keeps TearDown from closing the handle a second time; its ledger checks still run, since
    // disc_ is set.
    handle_ = 0;
    EXPECT_EQ(disc().releases, (std::vector<std::string>{"bd_free_title_info", "bd_close"}));
}

} // namespace
} // namespace bytesource
