// SPDX-License-Identifier: LGPL-2.1-or-later
// _bluray_setseekflag and the bd_seek_time that this library puts in front of
// libbluray's: flag 0 lands on the entry point at or after the time, every
// other flag on the one at or before (libbluray's rule), per disc handle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bdmv_units.h"
#include "bluray_info.h"
#include "disc_state.h"
#include "generated_disc.h"
#include "loaded_plugin.h"
#include "qo_bluray_ext.h"

namespace {

using ext_test::Disc;
using ext_test::GeneratedDisc;

// The host's flags: normal, backward, byte, any.
constexpr int kAfterFlag = 0;
constexpr int kBeforeFlags[] = {1, 2, 3};

struct Entry {
    const mkdisc::ItemTruth *item;
    const mkdisc::EntryPointTruth *point;

    // Where the key frame itself lies on the title's time line.
    int64_t exactTime() const { return static_cast<int64_t>(point->pts - item->inTime + item->titleTime); }
    // The entry-point map's coarser time, when it falls inside its own item.
    bool mapTimeInItem() const { return point->titleTime >= static_cast<int64_t>(item->titleTime); }
};

std::vector<Entry> titleEntries(const mkdisc::PlaylistTruth &playlist)
{
    std::vector<Entry> entries;
    for (const auto &item : playlist.items) {
        for (const auto &point : item.entryPoints) {
            entries.push_back({&item, &point});
        }
    }
    return entries;
}

struct SeekCase {
    std::string what;
    uint64_t tick;
    uint64_t before; // offset with flags 1, 2, 3
    uint64_t after;  // offset with flag 0
};

// Around title entry i: between it and the next, just before the next one's
// map time, on its map time and on its key frame's exact time.
void addCasesAround(const std::vector<Entry> &entries, size_t i, std::vector<SeekCase> &cases)
{
    const Entry &e = entries.at(i);
    const std::string at = "entry " + std::to_string(i);
    cases.push_back(
        {at + ", its key frame's time", static_cast<uint64_t>(e.exactTime()), e.point->offset, e.point->offset});
    if (e.mapTimeInItem()) {
        cases.push_back(
            {at + ", its map time", static_cast<uint64_t>(e.point->titleTime), e.point->offset, e.point->offset});
    }
    if (i + 1 < entries.size()) {
        const Entry &n = entries[i + 1];
        cases.push_back({at + ", half way to the next", static_cast<uint64_t>((e.exactTime() + n.exactTime()) / 2),
                         e.point->offset, n.point->offset});
        cases.push_back({at + ", just before the next one's map time", static_cast<uint64_t>(n.point->titleTime - 2),
                         e.point->offset, n.point->offset});
    }
}

int64_t seekWithFlag(BLURAY *bd, int flag, uint64_t tick)
{
    EXPECT_EQ(_bluray_setseekflag(bd, flag), 0) << "flag " << flag;
    return bd_seek_time(bd, tick);
}

void expectLandings(BLURAY *bd, const std::vector<SeekCase> &cases)
{
    for (const SeekCase &c : cases) {
        SCOPED_TRACE(c.what + ", tick " + std::to_string(c.tick));
        EXPECT_EQ(seekWithFlag(bd, kAfterFlag, c.tick), static_cast<int64_t>(c.after)) << "flag 0";
        for (int flag : kBeforeFlags) {
            EXPECT_EQ(seekWithFlag(bd, flag, c.tick), static_cast<int64_t>(c.before)) << "flag " << flag;
        }
    }
}

size_t titleIndex(const mkdisc::PlaylistTruth &playlist, size_t item, int entry)
{
    size_t base = 0;
    for (size_t i = 0; i < item; ++i) {
        base += playlist.items.at(i).entryPoints.size();
    }
    const size_t count = playlist.items.at(item).entryPoints.size();
    return base + (entry < 0 ? count - 1 : static_cast<size_t>(entry));
}

struct TitleCase {
    const char *preset;
    uint32_t playlist;
    // Entries to look around, as (play item, entry) with -1 for the item's last.
    std::vector<std::pair<size_t, int>> around;
};

TEST(ExtSeekFlag, FlagZeroLandsAtOrAfterAndTheOthersAtOrBefore)
{
    const TitleCase titles[] = {
        {"seekflag", 1, {{0, 0}, {0, 1}, {0, 57}, {0, -1}}},
        // Across clip boundaries, into connection conditions 1 and 5.
        {"multiclip", 1, {{0, 20}, {0, -1}, {1, 0}, {1, -1}, {2, 0}}},
        // A playlist that libbluray's title list leaves out (120 s).
        {"titles", 0, {{0, 3}, {0, 60}}},
    };
    for (const TitleCase &t : titles) {
        SCOPED_TRACE(std::string(t.preset) + ", playlist " + std::to_string(t.playlist));
        const GeneratedDisc &disc = ext_test::presetDisc(t.preset);
        const mkdisc::PlaylistTruth &playlist = disc.truth.playlist(t.playlist);
        const std::vector<Entry> entries = titleEntries(playlist);
        std::vector<SeekCase> cases;
        for (auto [item, entry] : t.around) {
            addCasesAround(entries, titleIndex(playlist, item, entry), cases);
        }
        Disc bd = ext_test::openPlaylist(disc, t.playlist);
        ASSERT_TRUE(bd);
        expectLandings(bd.get(), cases);
    }
}

TEST(ExtSeekFlag, KeepsLibbluraysRuleWhereNoLaterEntryPointOrNoMoveApplies)
{
    const GeneratedDisc &disc = ext_test::presetDisc("seekflag");
    const mkdisc::PlaylistTruth &playlist = disc.truth.playlist(1);
    const std::vector<Entry> entries = titleEntries(playlist);
    const Entry &last = entries.back();
    const Entry &middle = entries.at(entries.size() / 2);
    Disc bd = ext_test::openPlaylist(disc, 1);
    ASSERT_TRUE(bd);

    // After the last entry point there is nothing later to go to.
    expectLandings(bd.get(), {{"after the last entry point", (last.exactTime() + playlist.duration) / 2,
                               last.point->offset, last.point->offset}});

    const struct {
        const char *what;
        uint64_t tick;
    } noMove[] = {
        {"the title's duration", playlist.duration},
        {"beyond the duration", playlist.duration + bdmv::kClockHz},
        {"a tick of more than 33 bits", uint64_t{1} << 33},
    };
    for (const auto &c : noMove) {
        SCOPED_TRACE(c.what);
        for (int flag : {kAfterFlag, 1}) {
            ASSERT_EQ(seekWithFlag(bd.get(), 1, static_cast<uint64_t>(middle.exactTime())),
                      static_cast<int64_t>(middle.point->offset));
            EXPECT_EQ(seekWithFlag(bd.get(), flag, c.tick), static_cast<int64_t>(middle.point->offset))
                << "flag " << flag;
        }
    }
}

TEST(ExtSeekFlag, EachDiscHandleKeepsItsOwnFlagUntilItIsSetAgain)
{
    const GeneratedDisc &disc = ext_test::presetDisc("seekflag");
    const std::vector<Entry> entries = titleEntries(disc.truth.playlist(1));
    const Entry &e = entries.at(10);
    const Entry &n = entries.at(11);
    const uint64_t between = static_cast<uint64_t>((e.exactTime() + n.exactTime()) / 2);
    const int64_t before = static_cast<int64_t>(e.point->offset);
    const int64_t after = static_cast<int64_t>(n.point->offset);

    Disc first = ext_test::openPlaylist(disc, 1);
    Disc second = ext_test::openPlaylist(disc, 1);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(_bluray_setseekflag(first.get(), 0), 0);
    ASSERT_EQ(_bluray_setseekflag(second.get(), 1), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("seek " + std::to_string(round + 1) + " after setting the flags");
        EXPECT_EQ(bd_seek_time(first.get(), between), after);
        EXPECT_EQ(bd_seek_time(second.get(), between), before);
    }
    ASSERT_EQ(_bluray_setseekflag(first.get(), 1), 0);
    ASSERT_EQ(_bluray_setseekflag(second.get(), 0), 0);
    EXPECT_EQ(bd_seek_time(first.get(), between), before);
    EXPECT_EQ(bd_seek_time(second.get(), between), after);

    // A disc that never had a flag set seeks by libbluray's rule.
    Disc fresh = ext_test::openPlaylist(disc, 1);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(bd_seek_time(fresh.get(), between), before);
}

// The flags live in a table of bounded size; closing a disc frees its place.
TEST(ExtSeekFlag, FortyDiscsKeepTheirFlagsAndClosedOnesLeaveNothing)
{
    const GeneratedDisc &disc = ext_test::presetDisc("seekflag");
    const std::vector<Entry> entries = titleEntries(disc.truth.playlist(1));
    const uint64_t between = static_cast<uint64_t>((entries[5].exactTime() + entries[6].exactTime()) / 2);
    const size_t remembered = bluray_ext::rememberedDiscs();

    std::vector<Disc> open;
    for (int i = 0; i < 40; ++i) {
        open.push_back(ext_test::openPlaylist(disc, 1));
        ASSERT_TRUE(open.back());
        ASSERT_EQ(_bluray_setseekflag(open.back().get(), i % 2 == 0 ? 0 : 1), 0) << "disc " << i;
    }
    for (size_t i = 0; i < open.size(); ++i) {
        SCOPED_TRACE("disc " + std::to_string(i));
        const uint64_t want = (i % 2 == 0 ? entries[6] : entries[5]).point->offset;
        EXPECT_EQ(bd_seek_time(open[i].get(), between), static_cast<int64_t>(want));
    }
    open.clear();
    EXPECT_EQ(bluray_ext::rememberedDiscs(), remembered) << "closed discs leave nothing behind";
}

TEST(ExtSeekFlag, FailsWithoutADisc)
{
    EXPECT_LT(_bluray_setseekflag(nullptr, 0), 0);
    EXPECT_LT(_bluray_setseekflag(nullptr, 1), 0);
}

// The byte source's road: the bridge turns the host's flag into 0 or 1.
TEST(ExtSeekFlag, ThePlugInsBridgeSetsTheFlagOfItsDisc)
{
    auto open = qo_test::exported<int (*)(BLURAY_INFO_S *, const char *)>("bluray_open");
    auto invoke = qo_test::exported<int (*)(QO_HANDLE, BLURAY_INVOKE_ID_E, void *)>("bluray_invoke");
    ASSERT_TRUE(open && invoke);

    const GeneratedDisc &disc = ext_test::presetDisc("seekflag");
    const std::vector<Entry> entries = titleEntries(disc.truth.playlist(1));
    const uint64_t between = static_cast<uint64_t>((entries[30].exactTime() + entries[31].exactTime()) / 2);
    auto record = static_cast<BLURAY_INFO_S *>(std::calloc(1, sizeof(BLURAY_INFO_S)));
    ASSERT_NE(record, nullptr);
    record->playlist = 1;
    ASSERT_EQ(open(record, disc.dir.c_str()), 0);
    const auto handle = static_cast<QO_HANDLE>(reinterpret_cast<uintptr_t>(record));

    const struct {
        int32_t hostFlag;
        uint64_t offset;
    } cases[] = {{0, entries[31].point->offset}, {1, entries[30].point->offset}, {3, entries[30].point->offset}};
    for (const auto &c : cases) {
        SCOPED_TRACE("host flag " + std::to_string(c.hostFlag));
        int32_t flag = c.hostFlag;
        EXPECT_EQ(invoke(handle, BLURAY_INVOKE_SETSEEKFLAG, &flag), 0);
        EXPECT_EQ(bd_seek_time(record->bd, between), static_cast<int64_t>(c.offset));
    }
    bd_free_title_info(record->title_info);
    bd_close(record->bd);
    std::free(record);
}

} // namespace
