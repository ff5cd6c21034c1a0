// SPDX-License-Identifier: LGPL-2.1-or-later
#include "locator/title.h"

#include <stddef.h>

namespace bluray_locator {

namespace {

// Longest listed title, ties to the lower index.
void chooseLongest(BLURAY *bd, int32_t titleCount, int32_t *playlist, BLURAY_TITLE_INFO **kept)
{
    uint64_t bestDuration = 0;
    for (int32_t i = 0; i < titleCount; ++i) {
        BLURAY_TITLE_INFO *info = bd_get_title_info(bd, (uint32_t)i, 0);
        if (info == NULL) {
            continue;
        }
        if (info->duration > bestDuration) {
            *playlist = (int32_t)info->playlist;
            bestDuration = info->duration;
            if (*kept != NULL) {
                bd_free_title_info(*kept);
            }
            *kept = info;
        } else {
            bd_free_title_info(info);
        }
    }
}

// The listed title of the requested playlist, if it is listed at all.
BLURAY_TITLE_INFO *findRequested(BLURAY *bd, int32_t titleCount, int32_t playlist)
{
    for (int32_t i = 0; i < titleCount; ++i) {
        BLURAY_TITLE_INFO *info = bd_get_title_info(bd, (uint32_t)i, 0);
        if (info == NULL) {
            continue;
        }
        if ((int32_t)info->playlist == playlist) {
            return info;
        }
        bd_free_title_info(info);
    }
    return NULL;
}

} // namespace

uint32_t listTitles(BLURAY *bd)
{
    return bd_get_titles(bd, kTitleFlags, kMinTitleSeconds);
}

int chooseTitle(BLURAY *bd, int32_t *playlist, BLURAY_TITLE_INFO **info)
{
    *info = NULL;
    int32_t titleCount = (int32_t)listTitles(bd);
    if (*playlist < 0) {
        if (titleCount <= 0) {
            return -1;
        }
        chooseLongest(bd, titleCount, playlist, info);
        return 0;
    }
    // A named playlist plays whenever the disc library can select it,
    // listed or not (shorter than the list's minimum, or a duplicate): then
    // its own playlist information describes it.
    if (titleCount > 0) {
        *info = findRequested(bd, titleCount, *playlist);
    }
    if (*info == NULL) {
        *info = bd_get_playlist_info(bd, (uint32_t)*playlist, 0);
    }
    return 0;
}

} // namespace bluray_locator
