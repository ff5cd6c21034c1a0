// SPDX-License-Identifier: LGPL-2.1-or-later
#include "scripted_disc.h"

#include <algorithm>
#include <cstdlib>

#include "bd_double.h"

namespace scripted {

// title_ is declared before unopened_, whose initialiser reads it; swapping the members would hand
// that reader an unbuilt title.
ScriptedDisc::ScriptedDisc(Title title) : title_(std::move(title))
{
    discInfo_.bluray_detected = 1;
}

const TitleReader &ScriptedDisc::lastReader() const
{
    // unopened_ lets tell() and position() answer before the first open. Closing a disc does not
    // remove its reader, so the last one can still be asked afterwards.
    return readers_.empty() ? unopened_ : readers_.back();
}

ScriptedDisc::Call ScriptedDisc::reach(BLURAY *bd, const char *function)
{
    Call call{nullptr, false, Failure::Null};
    // The plan is asked before the ledger, so a call on a handle that is not open is logged and
    // counted too. how keeps Null unless a strike sets it.
    call.fails = faults_.strikes(function, &call.how);
    if (std::optional<size_t> disc = ledger_.find(bd, function)) {
        // Points into readers_, which may move its elements when another disc is opened, so a Call
        // must not be kept beyond the hook that made it.
        call.reader = &readers_[*disc];
    }
    return call;
}

void ScriptedDisc::install()
{
    auto &h = bd_double::hooks();
    h.open = [this](const char *path, const char *) -> BLURAY * {
        Failure how;
        // A struck open returns before ledger and readers grow, and openedPath keeps its former
        // value.
        if (faults_.strikes("bd_open", &how)) {
            return nullptr;
        }
        openedPath = path != nullptr ? path : "";
        size_t disc = ledger_.open();
        // The ledger's disc number is the index into readers_, so each ledger_.open() needs
        // exactly one reader appended.
        readers_.emplace_back(title_);
        return ledger_.handle(disc);
    };
    h.close = [this](BLURAY *bd) {
        Failure how;
        // A close has no result to spoil: it is logged and may match a strike, but the disc is
        // closed all the same.
        faults_.strikes("bd_close", &how);
        releases.push_back("bd_close");
        ledger_.close(bd);
    };
    installNavigation();
    installReading();
    installExtension();
}

void ScriptedDisc::installNavigation()
{
    auto &h = bd_double::hooks();
    h.discInfo = [this](BLURAY *bd) -> const BLURAY_DISC_INFO * {
        return reach(bd, "bd_get_disc_info").answers() ? &discInfo_ : nullptr;
    };
    h.getTitles = [this](BLURAY *bd, uint8_t flags, uint32_t minTitleLength) -> uint32_t {
        Call call = reach(bd, "bd_get_titles");
        // Requests are recorded whether or not the call is then answered, here and in the other
        // hooks that keep a list.
        titleListRequests.push_back({flags, minTitleLength});
        return call.answers() ? static_cast<uint32_t>(title_.listedTitles().size()) : 0;
    };
    h.titleInfo = [this](BLURAY *bd, uint32_t index, unsigned angle) -> BLURAY_TITLE_INFO * {
        Call call = reach(bd, "bd_get_title_info");
        infoAngles.push_back(angle);
        std::vector<PlaylistEntry> titles = title_.listedTitles();
        // The record is lent only when it is really returned, so a struck call or an index past
        // the list leaves no loan in the ledger.
        return call.answers() && index < titles.size() ? lendInfo(index, titles[index]) : nullptr;
    };
    h.playlistInfo = [this](BLURAY *bd, uint32_t playlist, unsigned angle) -> BLURAY_TITLE_INFO * {
        Call call = reach(bd, "bd_get_playlist_info");
        infoAngles.push_back(angle);
        std::optional<PlaylistEntry> entry = title_.playlistInfo(playlist);
        // libbluray numbers a playlist's own information as title 0.
        return call.answers() && entry ? lendInfo(0, *entry) : nullptr;
    };
    h.freeTitleInfo = [this](BLURAY_TITLE_INFO *info) {
        Failure how;
        // Asks the plan directly, because this call brings no disc handle for reach() to look up.
        faults_.strikes("bd_free_title_info", &how);
        releases.push_back("bd_free_title_info");
        ledger_.takeBack(info);
    };
    h.selectPlaylist = [this](BLURAY *bd, uint32_t playlist) -> int {
        Call call = reach(bd, "bd_select_playlist");
        selectedPlaylists.push_back(playlist);
        // A refused selection leaves the reader where it stood; an accepted one replaces it with a
        // new reader on the title as it is described now.
        if (!call.answers() || !title_.hasPlaylist(playlist)) {
            return 0;
        }
        *call.reader = TitleReader(title_);
        return 1;
    };
    h.selectAngle = [this](BLURAY *bd, unsigned) -> int { return reach(bd, "bd_select_angle").answers() ? 1 : -1; };
    h.seekChapter = [this](BLURAY *bd, unsigned) -> int64_t {
        Call call = reach(bd, "bd_seek_chapter");
        // The chapter number is ignored and nothing moves; the answer is the current position.
        return call.answers() ? static_cast<int64_t>(call.reader->tell()) : -1;
    };
}

void ScriptedDisc::installReading()
{
    auto &h = bd_double::hooks();
    h.seekTime = [this](BLURAY *bd, uint64_t tick) -> int64_t {
        Call call = reach(bd, "bd_seek_time");
        timeSeeks.push_back(tick);
        return call.answers() ? call.reader->seekTime(tick) : -1;
    };
    h.seek = [this](BLURAY *bd, uint64_t position) -> int64_t {
        Call call = reach(bd, "bd_seek");
        seeks.push_back(position);
        return call.answers() ? call.reader->seek(position) : -1;
    };
    h.tell = [this](BLURAY *bd) -> uint64_t {
        Call call = reach(bd, "bd_tell");
        // The missing disc is tested before the strike, so a struck call on a closed handle still
        // answers 0.
        if (call.reader == nullptr) {
            return 0;
        }
        if (call.fails) {
            // Beyond lies one unit past the reported size: 61440 gives 67584. Other kinds give
            // UINT64_MAX, which is -1 to a caller that reads it as signed.
            return call.how == Failure::Beyond ? title_.titleSize() + kUnitSize : UINT64_MAX;
        }
        return call.reader->tell();
    };
    h.read = [this](BLURAY *bd, unsigned char *buf, int len) -> int {
        Call call = reach(bd, "bd_read");
        readSizes.push_back(len);
        if (call.reader == nullptr || len < 0 || call.failsWith(Failure::Negative)) {
            return -1;
        }
        if (call.failsWith(Failure::Zero)) {
            return 0;
        }
        // The division rounds down: a request for 6144 bytes becomes 2048, and one for 1 or 2
        // bytes becomes 0.
        return call.reader->read(buf, call.failsWith(Failure::Short) ? len / 3 : len);
    };
    h.titleSize = [this](BLURAY *bd) -> uint64_t {
        return reach(bd, "bd_get_title_size").answers() ? title_.titleSize() : 0;
    };
}

void ScriptedDisc::installExtension()
{
    auto &h = bd_double::hooks();
    h.setSeekFlag = [this](BLURAY *bd, int flag) -> int {
        Call call = reach(bd, "_bluray_setseekflag");
        seekFlags.push_back(flag);
        return call.answers() ? 0 : -1;
    };
    h.getProgramNum = [this](BLURAY *bd, int32_t *count) -> int {
        Call call = reach(bd, "_bluray_getprogramnum");
        if (call.reader == nullptr) {
            return -1;
        }
        *count = call.failsWith(Failure::EmptyCount) ? 0 : title_.programmesAnswered();
        // The count has been written by now, so a Negative call leaves a count beside its -1.
        // Without an open disc *count stays untouched.
        return call.failsWith(Failure::Negative) ? -1 : 0;
    };
    h.getInfoClpi = [this](BLURAY *bd, BLURAY_PROGRAMME_INFO_S *programmes) -> int {
        Call call = reach(bd, "_bluray_getinfo_clpi");
        return call.reader != nullptr ? fillProgrammes(programmes, call) : -1;
    };
}

BLURAY_TITLE_INFO *ScriptedDisc::lendInfo(uint32_t index, const PlaylistEntry &entry)
{
    BLURAY_TITLE_INFO *info = ledger_.lend(index);
    info->playlist = entry.playlist;
    info->duration = entry.durationTicks;
    return info;
}

int ScriptedDisc::fillProgrammes(BLURAY_PROGRAMME_INFO_S *programmes, const Call &call)
{
    // The caller's room is the count it was told, at most the extension's limit.
    size_t room = static_cast<size_t>(std::clamp<int32_t>(title_.programmesAnswered(), 0, BLURAY_MAX_PROGRAMMES));
    // Copied before any failure or filling, so a test sees the records as the caller prepared
    // them. The caller must provide room for that many.
    receivedProgrammes.assign(programmes, programmes + room);
    if (call.failsWith(Failure::Negative)) {
        return -1;
    }
    // The count answered and the lists held can differ: with 3 answered and 1 list, one record is
    // filled and two stay as they came.
    size_t count = std::min(room, title_.programmes.size());
    if (call.failsWith(Failure::Partial)) {
        count = std::min<size_t>(count, 1);
    }
    for (size_t i = 0; i < count; ++i) {
        const std::vector<BLURAY_STREAM_INFO_S> &streams = title_.programmes[i];
        // malloc lets the receiver release the list with free. Asking for at least one element
        // gives an empty list a real block too, since malloc(0) may return null.
        auto *list = static_cast<BLURAY_STREAM_INFO_S *>(
            std::malloc(std::max<size_t>(1, streams.size()) * sizeof(BLURAY_STREAM_INFO_S)));
        std::copy(streams.begin(), streams.end(), list);
        programmes[i].streamNum = static_cast<int32_t>(streams.size());
        programmes[i].streaminfos = list;
        if (onHandOver) {
            onHandOver(list);
        }
    }
    // Partial and Filled arrive here with lists already handed over, so the receiver owns them
    // despite the -1.
    return call.fails ? -1 : 0;
}

} // namespace scripted
