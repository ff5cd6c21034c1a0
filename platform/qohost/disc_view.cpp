// SPDX-License-Identifier: LGPL-2.1-or-later
#include "disc_view.h"

#include <libbluray/bluray.h>

#include "filelayer/disc_open.h"
#include "filelayer/title_decrypts.h"
#include "locator/title.h"
#include "path_hints.h"

namespace qohost {

// Opens a disc through the file layer and puts questions about its titles and protection to it.
// GuardedDisc keeps the layer's record beside the bluray handle, and DiscHandle owns the pair. The
// pair exists even when the open gives a null handle, so refusedProtection(), which needs the
// record alone, can still be asked then.
struct GuardedDisc {
    BLURAY_GUARD_DISC_S layer{};
    bluray *bd = nullptr;
};

void DiscCloser::operator()(GuardedDisc *disc) const
{
    // Runs after a failed open too, with a null bd. The record lies inside disc, so it is closed
    // before the delete.
    blurayCloseDisc(&disc->layer, disc->bd);
    delete disc;
}

void TitleInfoFreer::operator()(bd_title_info *info) const
{
    bd_free_title_info(info);
}

DiscHandle::DiscHandle(const std::string &path) : disc_(new GuardedDisc{})
{
    disc_->bd = blurayOpenDisc(&disc_->layer, discRoot(path).c_str());
}

bluray *DiscHandle::get() const
{
    return disc_->bd;
}

const BLURAY_DISC_INFO *DiscHandle::protection() const
{
    return blurayDiscProtection(&disc_->layer, disc_->bd);
}

const BLURAY_DISC_INFO *DiscHandle::refusedProtection() const
{
    return blurayRefusedProtection(&disc_->layer);
}

bool DiscHandle::titleDecrypts(uint32_t playlist, const std::string &path)
{
    return blurayCheckTitleDecrypts(&disc_->layer, disc_->bd, playlist, path.c_str()) == 0;
}

bool DiscHandle::unitsUndecrypted() const
{
    return disc_->layer.bUnitsUndecrypted != 0;
}

uint32_t listTitles(bluray *bd)
{
    return bluray_locator::listTitles(bd);
}

std::optional<uint32_t> chosenPlaylist(bluray *bd, const Locator &locator)
{
    // A copy, because chooseTitle writes its choice back through the pointer: -1 goes in when the
    // locator names no playlist.
    int32_t playlist = locator.playlist;
    BLURAY_TITLE_INFO *chosen = nullptr;
    int result = bluray_locator::chooseTitle(bd, &playlist, &chosen);
    // Takes ownership before the checks, so both returns free the title info.
    TitleInfo info(chosen);
    if (result < 0 || playlist < 0) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(playlist);
}

TitleInfo playlistInfo(bluray *bd, uint32_t playlist)
{
    return TitleInfo(bd_get_playlist_info(bd, playlist, 0));
}

} // namespace qohost
