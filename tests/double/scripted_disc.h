// SPDX-License-Identifier: LGPL-2.1-or-later
// A disc holding one scripted Title behind the bd_double hooks: install()
// sets every hook the plug-in reaches (open, disc information, the title
// list, title and playlist information, playlist selection, angle and
// chapter, the reading calls, the extension's seek flag and programme
// lists), each open disc reading through its own TitleReader. On it, two
// layers: the DiscLedger, which records every disc and title information
// handed out and any misuse of them, and the FaultPlan, empty unless a test
// arms it.
// Any hook may be replaced after install().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <libbluray/bluray.h>

#include "disc_ledger.h"
#include "fault_plan.h"
#include "qo_bluray_ext.h"
#include "scripted_title.h"
#include "title_reader.h"

namespace scripted {

class ScriptedDisc {
public:
    explicit ScriptedDisc(Title title = {});
    ScriptedDisc(const ScriptedDisc &) = delete;
    ScriptedDisc &operator=(const ScriptedDisc &) = delete;

    void install();

    // The description the hooks read; a test may change it at any time.
    Title &title() { return title_; }
    const Title &title() const { return title_; }
    FaultPlan &faults() { return faults_; }
    const FaultPlan &faults() const { return faults_; }
    const DiscLedger &ledger() const { return ledger_; }
    // What bd_get_disc_info answers (a Blu-ray detected unless changed).
    BLURAY_DISC_INFO &discInfo() { return discInfo_; }

    // The disc opened last, as its reader stands.
    uint64_t tell() const { return lastReader().tell(); }
    uint64_t position() const { return lastReader().position(); }

    // Receives every stream list handed to the plug-in (for adoption).
    std::function<void(void *)> onHandOver;

    // What the plug-in asked for, in order.
    std::vector<uint64_t> seeks;       // bd_seek positions
    std::vector<uint64_t> timeSeeks;   // bd_seek_time ticks
    std::vector<int> seekFlags;        // _bluray_setseekflag flags
    std::vector<int> readSizes;        // bd_read lengths
    std::vector<std::string> releases; // "bd_free_title_info", "bd_close" in order
    std::string openedPath;
    std::vector<uint32_t> selectedPlaylists;
    struct TitleListRequest {
        uint8_t flags;
        uint32_t minTitleLength;
    };
    std::vector<TitleListRequest> titleListRequests; // bd_get_titles
    std::vector<unsigned> infoAngles;                // bd_get_title_info, bd_get_playlist_info
    // The programme records _bluray_getinfo_clpi received, before filling.
    std::vector<BLURAY_PROGRAMME_INFO_S> receivedProgrammes;

private:
    const TitleReader &lastReader() const;
    // A call as it reaches the disc: logged (and perhaps struck by the plan),
    // then looked up in the ledger.
    struct Call {
        TitleReader *reader; // nullptr: not an open disc
        bool fails;
        Failure how;
        bool answers() const { return reader != nullptr && !fails; }
        bool failsWith(Failure f) const { return fails && how == f; }
    };
    Call reach(BLURAY *bd, const char *function);
    void installNavigation();
    void installReading();
    void installExtension();
    BLURAY_TITLE_INFO *lendInfo(uint32_t index, const PlaylistEntry &entry);
    int fillProgrammes(BLURAY_PROGRAMME_INFO_S *programmes, const Call &call);

    Title title_;
    DiscLedger ledger_;
    FaultPlan faults_;
    std::vector<TitleReader> readers_; // one per disc opened, by its number
    TitleReader unopened_{title_};
    BLURAY_DISC_INFO discInfo_{};
};

} // namespace scripted
