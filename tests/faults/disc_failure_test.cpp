// SPDX-License-Identifier: LGPL-2.1-or-later
// Disc-library failure: a whole host session (open, find-stream, get-info,
// reads, a time seek, a byte seek, reads to the end, close) is repeated with
// each bd_ call and extension operation of the clean run failing in turn, in
// every way that call can fail (NULL, 0, -1, short reads, a position past the
// end, a partly filled stream list). Every run must end with the documented
// result for that failure, nothing leaked, no disc closed twice and no call
// on a closed disc.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "alloc_fault.h"
#include "bd_double.h"
#include "loaded_plugin.h"
#include "scripted_disc.h"

namespace {

using qo_test::demuxer;
using qo_test::hostProtocol;
using scripted::Failure;

constexpr QO_U32 kChunk = 0x12000;
constexpr QO_U32 kSeekFrame = 0x100000;

struct Session {
    QO_S32 findStream = 1;
    std::vector<QO_S32> reads;
    QO_S32 closeResult = 1;
    bool reachedEnd = false;
    std::vector<std::string> faults; // what went wrong beyond the tables
};

// One host session, bounded: reads never exceed the title's chunk count by
// more than a few, whatever the disc library answers.
Session runSession(scripted::ScriptedDisc &disc, const char *locator)
{
    Session s;
    QO_HANDLE h = 0;
    disc.faults().setPhase("open");
    if (demuxer().fmt_open(locator, hostProtocol(), &h) != 0) {
        s.faults.push_back("fmt_open failed");
        return s;
    }
    disc.faults().setPhase("find-stream");
    s.findStream = demuxer().fmt_find_stream(h, nullptr);
    disc.faults().setPhase("get-info");
    QO_FORMAT_FILE_INFO_S info{};
    if (demuxer().fmt_getinfo(h, &info) != 0) {
        s.faults.push_back("fmt_getinfo failed");
    }
    auto readOne = [&](QO_U32 limit) {
        QO_FORMAT_FRAME_S frame{};
        QO_S32 r = demuxer().fmt_read(h, &frame);
        s.reads.push_back(r);
        if (r == 0) {
            if (frame.pu8Addr == nullptr || frame.u32Len > limit) {
                s.faults.push_back("frame of " + std::to_string(frame.u32Len) + " bytes");
            }
            demuxer().fmt_free(h, &frame);
        } else if (r != -2) {
            s.faults.push_back("read answered " + std::to_string(r));
        } else if (frame.pu8Addr != nullptr) {
            s.faults.push_back("a failed read left a buffer");
        }
        return r;
    };
    if (s.findStream == 0) {
        disc.faults().setPhase("play");
        for (int i = 0; i < 3; ++i) {
            readOne(kChunk);
        }
        disc.faults().setPhase("seek");
        QO_S32 seek = demuxer().fmt_seek_pts(h, scripted::kVideoPid, 10000, QO_FORMAT_AVSEEK_FLAG_NORMAL);
        if (seek != 0 && seek != -1) {
            s.faults.push_back("time seek answered " + std::to_string(seek));
        }
        readOne(kSeekFrame);
        readOne(kChunk);
        disc.faults().setPhase("seek-pos");
        QO_S64 pos = demuxer().fmt_seek_pos(h, info.s64FileSize / 2, 0);
        if (pos < -1) {
            s.faults.push_back("byte seek answered " + std::to_string(pos));
        }
        disc.faults().setPhase("play-to-end");
        uint64_t bound = disc.title().size / kChunk + 4;
        for (uint64_t i = 0; i <= bound; ++i) {
            if (readOne(kChunk) == -2) {
                s.reachedEnd = true;
                break;
            }
        }
        if (!s.reachedEnd) {
            s.faults.push_back("reads did not end within the title's size");
        }
    }
    disc.faults().setPhase("close");
    s.closeResult = demuxer().fmt_close(h);
    return s;
}

enum class Expect { Fails, Succeeds, Either };

// What a failure of this call during find-stream does to find-stream.
Expect findStreamAfter(const std::string &function, Failure how, bool longestTitle)
{
    static const std::set<std::string> fatal = {"bd_open", "bd_get_disc_info", "bd_select_playlist",
                                                "_bluray_getprogramnum", "_bluray_getinfo_clpi"};
    if (fatal.count(function)) {
        return Expect::Fails;
    }
    if (function == "bd_get_titles") {
        // Without a title list there is no longest title; a named playlist
        // is selected all the same.
        return longestTitle ? Expect::Fails : Expect::Succeeds;
    }
    if (function == "bd_read") {
        // A failing first fill leaves nothing to play. An empty answer is
        // what libbluray gives for a dropped unit, and a byte source that
        // knows the title's size may read on behind it.
        if (how == Failure::Negative) {
            return Expect::Fails;
        }
        return how == Failure::Short ? Expect::Succeeds : Expect::Either;
    }
    if (function == "bd_get_title_info") {
        // Without the only title's information the longest-title choice has
        // no playlist to select; a named playlist is selected all the same.
        return longestTitle ? Expect::Fails : Expect::Succeeds;
    }
    if (function == "bd_tell") {
        // A position the disc library cannot account for may end the fill.
        return Expect::Either;
    }
    // bd_select_angle, bd_seek_time, bd_get_title_size: results that the
    // open and the catalogue do not depend on.
    return Expect::Succeeds;
}

class DiscFailureTest : public ::testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite()
    {
        qo_test::plugin();
        ASSERT_TRUE(alloc_fault::watchLibrary("libbluraydemuxer"));
    }
    void SetUp() override { bd_double::reset(); }
    void TearDown() override { bd_double::reset(); }
};

TEST_P(DiscFailureTest, EveryCallFailsInTurn)
{
    const char *locator = GetParam();
    bool longest = std::string(locator).find("playlist") == std::string::npos;

    std::vector<std::string> calls, phases;
    {
        scripted::ScriptedDisc clean{scripted::featureTitle()};
        clean.install();
        clean.onHandOver = alloc_fault::adopt;
        Session s = runSession(clean, locator);
        ASSERT_EQ(s.findStream, 0);
        ASSERT_TRUE(s.reachedEnd);
        ASSERT_TRUE(s.faults.empty()) << s.faults.front();
        ASSERT_TRUE(clean.ledger().problems().empty()) << clean.ledger().problems().front();
        ASSERT_EQ(clean.ledger().discsOpen(), 0);
        ASSERT_EQ(clean.ledger().titleInfosOut(), 0);
        ASSERT_EQ(alloc_fault::live(), 0);
        calls = clean.faults().callLog();
        phases = clean.faults().phaseLog();
    }
    // Every function the plug-in relies on is reached.
    std::set<std::string> reached(calls.begin(), calls.end());
    for (const char *f :
         {"bd_open", "bd_close", "bd_get_disc_info", "bd_get_titles", "bd_get_title_info", "bd_free_title_info",
          "bd_select_playlist", "bd_select_angle", "bd_seek_time", "bd_seek", "bd_tell", "bd_read", "bd_get_title_size",
          "_bluray_setseekflag", "_bluray_getprogramnum", "_bluray_getinfo_clpi"}) {
        EXPECT_TRUE(reached.count(f)) << f << " is never called";
    }

    int runs = 0;
    for (size_t k = 0; k < calls.size(); ++k) {
        for (Failure how : scripted::variants(calls[k])) {
            SCOPED_TRACE("call " + std::to_string(k + 1) + " " + calls[k] + " (" + phases[k] +
                         ") fails: " + scripted::name(how));
            bd_double::reset();
            scripted::ScriptedDisc disc{scripted::featureTitle()};
            disc.install();
            disc.onHandOver = alloc_fault::adopt;
            disc.faults().failCall(static_cast<long>(k + 1), how);
            Session s = runSession(disc, locator);
            ++runs;

            EXPECT_TRUE(s.faults.empty()) << s.faults.front();
            EXPECT_TRUE(disc.ledger().problems().empty()) << disc.ledger().problems().front();
            EXPECT_EQ(disc.ledger().discsOpen(), 0) << "a disc left open";
            EXPECT_EQ(disc.ledger().titleInfosOut(), 0) << "title information not released";
            EXPECT_EQ(alloc_fault::live(), 0) << "plug-in blocks or stream lists left behind";
            EXPECT_EQ(s.closeResult, 0);
            if (phases[k] == "find-stream") {
                switch (findStreamAfter(calls[k], how, longest)) {
                case Expect::Fails:
                    EXPECT_EQ(s.findStream, -1);
                    break;
                case Expect::Succeeds:
                    EXPECT_EQ(s.findStream, 0);
                    break;
                case Expect::Either:
                    EXPECT_TRUE(s.findStream == 0 || s.findStream == -1) << s.findStream;
                    break;
                }
            } else {
                EXPECT_EQ(s.findStream, 0);
            }
        }
    }
    EXPECT_GT(runs, 0);
    RecordProperty("runs", runs);
    std::cout << "[ disc faults ] " << locator << ": " << calls.size() << " calls, " << runs << " failing runs\n";
}

INSTANTIATE_TEST_SUITE_P(Locators, DiscFailureTest,
                         ::testing::Values("bluray:/scripted/disc?", "bluray:/scripted/disc?playlist=1"),
                         [](const auto &info) { return info.index == 0 ? "LongestTitle" : "NamedPlaylist"; });

TEST(ExtensionFailureTest, PartlyFilledStreamListsAreFreed)
{
    qo_test::plugin();
    ASSERT_TRUE(alloc_fault::watchLibrary("libbluraydemuxer"));
    bd_double::reset();
    scripted::Title layout = scripted::featureTitle();
    layout.programmes = {layout.programmes[0], layout.programmes[0], layout.programmes[0]};
    scripted::ScriptedDisc disc(layout);
    disc.install();
    std::vector<void *> handedOver;
    disc.onHandOver = [&](void *p) {
        handedOver.push_back(p);
        alloc_fault::adopt(p);
    };
    // Fail the stream-list command after it filled the first programme.
    Session clean = runSession(disc, "bluray:/scripted/disc?");
    ASSERT_EQ(clean.findStream, 0);
    ASSERT_EQ(handedOver.size(), 3u);
    handedOver.clear();
    size_t at = 0;
    for (size_t i = 0; i < disc.faults().callLog().size(); ++i) {
        if (disc.faults().callLog()[i] == "_bluray_getinfo_clpi") {
            at = i;
            break;
        }
    }
    bd_double::reset();
    scripted::ScriptedDisc failing(layout);
    failing.install();
    failing.onHandOver = disc.onHandOver;
    failing.faults().failCall(static_cast<long>(at + 1), Failure::Partial);
    Session s = runSession(failing, "bluray:/scripted/disc?");
    EXPECT_EQ(s.findStream, -1);
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_FALSE(alloc_fault::isLive(handedOver[0])) << "the filled stream list was not freed";
    EXPECT_EQ(alloc_fault::live(), 0);
    EXPECT_EQ(failing.ledger().discsOpen(), 0);
    bd_double::reset();
}

} // namespace
