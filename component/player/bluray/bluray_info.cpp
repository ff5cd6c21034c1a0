// SPDX-License-Identifier: LGPL-2.1-or-later
// Locator parse, disc check, title selection and the bridge to the disc
// library's extension operations. Everything here reports by its result only.
#include "bluray_info.h"

#include <stdlib.h>
#include <string.h>

#include "filelayer/disc_open.h"
#include "filelayer/title_decrypts.h"
#include "orvant_bluray.h"

namespace {

constexpr uint8_t kTitleFlags = TITLES_FILTER_DUP_TITLE | TITLES_FILTER_DUP_CLIP; // 3
constexpr uint32_t kMinTitleSeconds = 180;
constexpr size_t kUrlCapacity = sizeof(((BLURAY_INFO_S *)0)->url);

// Playlist files are named with five decimal digits.
constexpr int32_t kMaxPlaylistNumber = 99999;

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads a decimal number as atoi does (white space, a sign, digits up to the
// first other character, none giving 0), without its overflow: false for a
// magnitude above kMaxPlaylistNumber.
bool readPlaylistNumber(const char *text, int32_t *number)
{
    while (isSpace(*text)) {
        ++text;
    }
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    int32_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > kMaxPlaylistNumber) {
            return false;
        }
    }
    *number = negative ? -magnitude : magnitude;
    return true;
}

// The playlist number that an options text asks for, -1 when none; false
// when it names a number no playlist file can have.
bool playlistFromOptions(const char *options, int32_t *playlist)
{
    *playlist = -1;
    const char *word = strstr(options, "playlist");
    if (word == NULL) {
        return true;
    }
    const char *equals = strchr(word, '=');
    if (equals == NULL || equals[1] == '\0') {
        return true;
    }
    return readPlaylistNumber(equals + 1, playlist);
}

// Longest listed title, ties to the lower index; keeps its information.
void selectLongestTitle(BLURAY_INFO_S *bc, int32_t titleCount)
{
    uint64_t bestDuration = 0;
    for (int32_t i = 0; i < titleCount; ++i) {
        BLURAY_TITLE_INFO *info = bd_get_title_info(bc->bd, (uint32_t)i, 0);
        if (info == NULL) {
            continue;
        }
        if (info->duration > bestDuration) {
            bc->playlist = (int32_t)info->playlist;
            bestDuration = info->duration;
            bc->duration = info->duration;
            if (bc->title_info != NULL) {
                bd_free_title_info(bc->title_info);
            }
            bc->title_info = info;
        } else {
            bd_free_title_info(info);
        }
    }
}

// The listed title of the requested playlist, if it is listed at all.
void findRequestedTitle(BLURAY_INFO_S *bc, int32_t titleCount)
{
    for (int32_t i = 0; i < titleCount; ++i) {
        BLURAY_TITLE_INFO *info = bd_get_title_info(bc->bd, (uint32_t)i, 0);
        if (info == NULL) {
            continue;
        }
        if ((int32_t)info->playlist == bc->playlist) {
            bc->title_info = info;
            bc->duration = info->duration;
            return;
        }
        bd_free_title_info(info);
    }
}

// A named playlist that the title list leaves out (shorter than the list's
// minimum, or a duplicate) is described by its own playlist information.
void describeUnlistedPlaylist(BLURAY_INFO_S *bc)
{
    BLURAY_TITLE_INFO *info = bd_get_playlist_info(bc->bd, (uint32_t)bc->playlist, 0);
    if (info != NULL) {
        bc->title_info = info;
        bc->duration = info->duration;
    }
}

} // namespace

extern "C" {

int _strstart(const char *str, const char *pfx)
{
    while (*pfx != '\0' && *pfx == *str) {
        ++pfx;
        ++str;
    }
    return *pfx == '\0';
}

int av_strstart(const char *str, char *pfx, char **ptr)
{
    while (*pfx != '\0' && *pfx == *str) {
        ++pfx;
        ++str;
    }
    if (*pfx == '\0' && ptr != NULL) {
        *ptr = const_cast<char *>(str);
    }
    return *pfx == '\0';
}

int blurayParsefilename(BLURAY_INFO_S *c, char *filename)
{
    char *rest = NULL;
    if (c == NULL || filename == NULL || filename[0] == '\0') {
        return -1;
    }
    if (!av_strstart(filename, const_cast<char *>("bluray:"), &rest)) {
        return -1;
    }
    size_t restLength = strlen(rest);
    char *copy = static_cast<char *>(PLAYER_MALLOCZ((QO_U32)(restLength + 1)));
    if (copy == NULL) {
        return -1;
    }
    memcpy(copy, rest, restLength);

    // Without a "?" the whole rest is the path and the longest title plays.
    int32_t playlist = -1;
    bool playlistValid = true;
    char *question = strchr(copy, '?');
    if (question != NULL) {
        *question = '\0';
        playlistValid = playlistFromOptions(question + 1, &playlist);
    }
    int result = -1;
    size_t pathLength = strlen(copy);
    if (playlistValid && pathLength < kUrlCapacity) {
        memcpy(c->url, copy, pathLength + 1);
        c->playlist = playlist;
        result = 0;
    }
    free(copy);
    return result;
}

int check_disc_info(BLURAY_INFO_S *bc)
{
    if (bc == NULL || bc->bd == NULL) {
        return -1;
    }
    const BLURAY_DISC_INFO *info = bd_get_disc_info(bc->bd);
    if (info == NULL || info->bluray_detected == 0) {
        return -1;
    }
    return 0;
}

// Chooses the requested or the longest title and makes its playlist current.
static int selectTitle(BLURAY_INFO_S *bc)
{
    int32_t titleCount = (int32_t)bd_get_titles(bc->bd, kTitleFlags, kMinTitleSeconds);
    if (bc->playlist < 0) {
        if (titleCount <= 0) {
            return -1;
        }
        selectLongestTitle(bc, titleCount);
    } else {
        // A named playlist plays whenever the disc library can select it,
        // listed or not.
        if (titleCount > 0) {
            findRequestedTitle(bc, titleCount);
        }
        if (bc->title_info == NULL) {
            describeUnlistedPlaylist(bc);
        }
    }
    if (bd_select_playlist(bc->bd, (uint32_t)bc->playlist) <= 0) {
        return -1;
    }
    return 0;
}

int blurayOpenTitle(BLURAY_INFO_S *bc, const char *path, QO_BOOL bCheckDisc)
{
    bc->bd = blurayOpenDisc(&bc->guard, path);
    if (bc->bd == NULL) {
        return -1;
    }
    if (bCheckDisc && check_disc_info(bc) < 0) {
        return -1;
    }
    if (selectTitle(bc) < 0) {
        return -1;
    }
    return blurayCheckTitleDecrypts(&bc->guard, bc->bd, (uint32_t)bc->playlist, path);
}

void blurayReleaseInfo(BLURAY_INFO_S *bc)
{
    if (bc == NULL) {
        return;
    }
    if (bc->title_info != NULL) {
        bd_free_title_info(bc->title_info);
        bc->title_info = NULL;
    }
    blurayCloseDisc(&bc->guard, bc->bd);
    bc->bd = NULL;
    free(bc);
}

int bluray_invoke(QO_HANDLE fmtHandle, BLURAY_INVOKE_ID_E u32InvokeId, void *pArg)
{
    BLURAY_INFO_S *bc = reinterpret_cast<BLURAY_INFO_S *>(fmtHandle);
    if (bc == NULL || pArg == NULL) {
        return -1;
    }
    switch (u32InvokeId) {
    case BLURAY_INVOKE_SETSEEKFLAG: {
        int flag = *static_cast<int32_t *>(pArg) != 0 ? 1 : 0;
        return _bluray_setseekflag(bc->bd, flag);
    }
    case BLURAY_INVOKE_GETPROGRAMMENUM:
        return _bluray_getprogramnum(bc->bd, static_cast<int32_t *>(pArg));
    case BLURAY_INVOKE_GETPROGRAMMEINFO:
        return _bluray_getinfo_clpi(bc->bd, static_cast<BLURAY_PROGRAMME_INFO_S *>(pArg));
    default:
        return 0;
    }
}

} // extern "C"
