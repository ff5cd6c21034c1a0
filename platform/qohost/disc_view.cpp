// SPDX-License-Identifier: LGPL-2.1-or-later
#include "disc_view.h"

#include <libbluray/bluray.h>

#include "filelayer/disc_open.h"
#include "filelayer/title_decrypts.h"
#include "path_hints.h"

namespace qohost {

namespace {
constexpr uint8_t kTitleFlags = TITLES_RELEVANT;
constexpr uint32_t kMinTitleSeconds = 180;
} // namespace

struct GuardedDisc {
    BlurayGuardDisc layer{};
    bluray *bd = nullptr;
};

void DiscCloser::operator()(GuardedDisc *disc) const
{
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
    return bd_get_titles(bd, kTitleFlags, kMinTitleSeconds);
}

std::optional<uint32_t> chosenPlaylist(bluray *bd, const Locator &locator)
{
    if (locator.playlist >= 0) {
        return static_cast<uint32_t>(locator.playlist);
    }
    uint32_t count = listTitles(bd);
    std::optional<uint32_t> best;
    uint64_t bestDuration = 0;
    for (uint32_t i = 0; i < count; ++i) {
        TitleInfo info(bd_get_title_info(bd, i, 0));
        if (info && info->duration > bestDuration) {
            bestDuration = info->duration;
            best = info->playlist;
        }
    }
    return best;
}

TitleInfo playlistInfo(bluray *bd, uint32_t playlist)
{
    return TitleInfo(bd_get_playlist_info(bd, playlist, 0));
}

} // namespace qohost
