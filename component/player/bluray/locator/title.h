// SPDX-License-Identifier: LGPL-2.1-or-later
// Which title of a disc the plug-in plays. Compiled once into the plug-in
// and into qohost, so that qohost names the title the plug-in plays.
#ifndef BLURAY_LOCATOR_TITLE_H
#define BLURAY_LOCATOR_TITLE_H

#include <stdint.h>

#include <libbluray/bluray.h>

namespace bluray_locator {

// The titles chosen among: duplicate titles and titles of duplicate clips
// left out, 180 seconds or more.
inline constexpr uint8_t kTitleFlags = TITLES_FILTER_DUP_TITLE | TITLES_FILTER_DUP_CLIP;
inline constexpr uint32_t kMinTitleSeconds = 180;

// bd_get_titles with the plug-in's filter: the number of listed titles.
uint32_t listTitles(BLURAY *bd);

// The title for *playlist: the listed title of that playlist, or the
// playlist's own information when the list leaves it out; for a negative
// *playlist the longest listed title (ties to the lower index), *playlist
// then set to its playlist (it stays negative when no listed title lasts).
// *info receives the title's information (NULL when there is none), the
// caller's to free. -1 when the longest is asked for and no title is listed.
int chooseTitle(BLURAY *bd, int32_t *playlist, BLURAY_TITLE_INFO **info);

} // namespace bluray_locator

#endif /* BLURAY_LOCATOR_TITLE_H */
