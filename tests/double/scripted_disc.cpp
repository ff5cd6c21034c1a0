#include "scripted_disc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bd_double.h"

namespace scripted {

ScriptedDisc::ScriptedDisc(Title title) : title_(std::move(title))
{
    discInfo_.bluray_detected = 1;
}

const TitleReader &ScriptedDisc::lastReader() const
{
    return readers_.empty() ? unopened_ : readers_.back();
}

TitleReader *ScriptedDisc::reached(BLURAY *bd, const char *function, bool *fails, Failure *how)
{
    *fails = faults_.strikes(function, how);
    std::optional<size_t> disc = ledger_.find(bd, function);
    return disc ? &readers_[*disc] : nullptr;
}

void ScriptedDisc::install()
{
    auto &h = bd_double::hooks();
    h.open = [this](const char *path, const char *) -> BLURAY * {
        Failure how;
        if (faults_.strikes("bd_open", &how)) {
            return nullptr;
        }
        openedPath = path != nullptr ? path : "";
        size_t disc = ledger_.open();
        readers_.emplace_back(title_);
        return ledger_.handle(disc);
    };
    h.close = [this](BLURAY *bd) {
        Failure how;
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
        bool fails;
        Failure how;
        return reached(bd, "bd_get_disc_info", &fails, &how) && !fails ? &discInfo_ : nullptr;
    };
    h.getTitles = [this](BLURAY *bd, uint8_t, uint32_t) -> uint32_t {
        bool fails;
        Failure how;
        return reached(bd, "bd_get_titles", &fails, &how) && !fails ? title_.titleCount : 0;
    };
    h.titleInfo = [this](BLURAY *bd, uint32_t index, unsigned) -> BLURAY_TITLE_INFO * {
        bool fails;
        Failure how;
        if (!reached(bd, "bd_get_title_info", &fails, &how) || fails || index >= title_.titleCount) {
            return nullptr;
        }
        BLURAY_TITLE_INFO *info = ledger_.lend(index);
        info->playlist = title_.playlist + index;
        info->duration = title_.durationTicks >> index; // title 0 is the longest
        return info;
    };
    h.freeTitleInfo = [this](BLURAY_TITLE_INFO *info) {
        Failure how;
        faults_.strikes("bd_free_title_info", &how);
        releases.push_back("bd_free_title_info");
        ledger_.takeBack(info);
    };
    h.selectPlaylist = [this](BLURAY *bd, uint32_t playlist) -> int {
        bool fails;
        Failure how;
        TitleReader *reader = reached(bd, "bd_select_playlist", &fails, &how);
        selectedPlaylists.push_back(playlist);
        if (reader == nullptr || fails || !title_.hasPlaylist(playlist)) {
            return 0;
        }
        *reader = TitleReader(title_);
        return 1;
    };
    h.selectAngle = [this](BLURAY *bd, unsigned) -> int {
        bool fails;
        Failure how;
        return reached(bd, "bd_select_angle", &fails, &how) && !fails ? 1 : -1;
    };
    h.seekChapter = [this](BLURAY *bd, unsigned) -> int64_t {
        bool fails;
        Failure how;
        TitleReader *reader = reached(bd, "bd_seek_chapter", &fails, &how);
        return reader && !fails ? static_cast<int64_t>(reader->tell()) : -1;
    };
}

void ScriptedDisc::installReading()
{
    auto &h = bd_double::hooks();
    h.seekTime = [this](BLURAY *bd, uint64_t tick) -> int64_t {
        bool fails;
        Failure how;
        TitleReader *reader = reached(bd, "bd_seek_time", &fails, &how);
        timeSeeks.push_back(tick);
        return reader && !fails ? reader->seekTime(tick) : -1;
    };
    h.seek = [this](BLURAY *bd, uint64_t position) -> int64_t {
        bool fails;
        Failure how;
        TitleReader *reader = reached(bd, "bd_seek", &fails, &how);
        seeks.push_back(position);
        return reader && !fails ? reader->seek(position) : -1;
    };
    h.tell = [this](BLURAY *bd) -> uint64_t {
        bool fails;
        Failure how;
        TitleReader *reader = reached(bd, "bd_tell", &fails, &how);
        if (reader == nullptr) {
            return 0;
        }
        if (fails) {
            return how == Failure::Beyond ? title_.titleSize() + kUnitSize : UINT64_MAX;
        }
        return reader->tell();
    };
    h.read = [this](BLURAY *bd, unsigned char *buf, int len) -> int {
        bool fails;
        Failure how;
        TitleReader *reader = reached(bd, "bd_read", &fails, &how);
        readSizes.push_back(len);
        if (reader == nullptr || len < 0 || (fails && how == Failure::Negative)) {
            return -1;
        }
        if (fails && how == Failure::Zero) {
            return 0;
        }
        return reader->read(buf, fails && how == Failure::Short ? len / 3 : len);
    };
    h.titleSize = [this](BLURAY *bd) -> uint64_t {
        bool fails;
        Failure how;
        return reached(bd, "bd_get_title_size", &fails, &how) && !fails ? title_.titleSize() : 0;
    };
}

void ScriptedDisc::installExtension()
{
    auto &h = bd_double::hooks();
    h.setSeekFlag = [this](BLURAY *bd, int flag) -> int {
        bool fails;
        Failure how;
        TitleReader *reader = reached(bd, "_bluray_setseekflag", &fails, &how);
        seekFlags.push_back(flag);
        return reader && !fails ? 0 : -1;
    };
    h.getProgramNum = [this](BLURAY *bd, int32_t *count) -> int {
        bool fails;
        Failure how;
        if (!reached(bd, "_bluray_getprogramnum", &fails, &how)) {
            return -1;
        }
        *count = fails && how == Failure::EmptyCount ? 0 : title_.programmesAnswered();
        return fails && how == Failure::Negative ? -1 : 0;
    };
    h.getInfoClpi = [this](BLURAY *bd, BLURAY_PROGRAMME_INFO_S *programmes) -> int {
        bool fails;
        Failure how;
        if (!reached(bd, "_bluray_getinfo_clpi", &fails, &how)) {
            return -1;
        }
        return fillProgrammes(programmes, fails, how);
    };
}

int ScriptedDisc::fillProgrammes(BLURAY_PROGRAMME_INFO_S *programmes, bool fails, Failure how)
{
    // The caller's room is the count it was told, at most the extension's limit.
    size_t room = static_cast<size_t>(std::clamp<int32_t>(title_.programmesAnswered(), 0, BLURAY_MAX_PROGRAMMES));
    receivedProgrammes.assign(programmes, programmes + room);
    if (fails && how == Failure::Negative) {
        return -1;
    }
    size_t count = std::min(room, title_.programmes.size());
    if (fails && how == Failure::Partial) {
        count = std::min<size_t>(count, 1);
    }
    for (size_t i = 0; i < count; ++i) {
        const std::vector<BLURAY_STREAM_INFO_S> &streams = title_.programmes[i];
        auto *list = static_cast<BLURAY_STREAM_INFO_S *>(
            std::malloc(std::max<size_t>(1, streams.size()) * sizeof(BLURAY_STREAM_INFO_S)));
        std::copy(streams.begin(), streams.end(), list);
        programmes[i].streamNum = static_cast<int32_t>(streams.size());
        programmes[i].streaminfos = list;
        if (onHandOver) {
            onHandOver(list);
        }
    }
    return fails ? -1 : 0;
}

} // namespace scripted
