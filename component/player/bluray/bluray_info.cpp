// SPDX-License-Identifier: LGPL-2.1-or-later
// Locator parse, disc check, title selection and the bridge to the disc
// library's extension operations. Everything here reports by its result only.
#include "bluray_info.h"

#include <stdlib.h>
#include <string.h>

#include "filelayer/disc_open.h"
#include "filelayer/title_decrypts.h"
#include "locator/parse.h"
#include "locator/title.h"
#include "orvant_bluray.h"

namespace {

// The code fills one BLURAY_INFO_S step by step: a locator string gives it url and playlist, and
// blurayOpenTitle then opens the disc, checks it on request, settles the playlist and tests that
// the title decrypts, stopping at the first step that fails. Later steps read what earlier ones
// stored, so their order matters. bluray_invoke works on a record whose disc is already open.
constexpr size_t kUrlCapacity = sizeof(((BLURAY_INFO_S *)0)->url);

} // namespace

extern "C" {

int _strstart(const char *str, const char *pfx)
{
    // A str shorter than pfx ends the loop at its terminator: "blu" against "bluray:" stops at 'r'
    // and gives 0. An empty pfx matches everything.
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
    // Written on a full match only, so after a mismatch the caller's pointer keeps its old value.
    // It points into the caller's string, just behind the prefix.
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
    if (!av_strstart(filename, const_cast<char *>(bluray_locator::kPrefix), &rest)) {
        return -1;
    }
    size_t restLength = strlen(rest);
    char *copy = static_cast<char *>(PLAYER_MALLOCZ((QO_U32)(restLength + 1)));
    if (copy == NULL) {
        return -1;
    }
    // The terminator is not copied; the extra byte of the zeroed allocation ends the string.
    memcpy(copy, rest, restLength);
    // Without a "?" the whole rest is the path and the longest title plays.
    bluray_locator::Parts parts;
    int result = -1;
    // Strictly less leaves room for the terminator: a path of 1023 bytes fits the 1024-byte url,
    // one of 1024 is refused, not cut.
    if (bluray_locator::readRest(copy, &parts) == bluray_locator::Verdict::parsed && parts.pathLength < kUrlCapacity) {
        memcpy(c->url, parts.path, parts.pathLength);
        c->url[parts.pathLength] = '\0';
        c->playlist = parts.playlist;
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
    if (bluray_locator::chooseTitle(bc->bd, &bc->playlist, &bc->title_info) < 0) {
        return -1;
    }
    // Without title_info the duration keeps its former value, which time seeks compare their
    // target with.
    if (bc->title_info != NULL) {
        bc->duration = bc->title_info->duration;
    }
    // bd_select_playlist answers 0 on failure, so 0 is an error here.
    if (bd_select_playlist(bc->bd, (uint32_t)bc->playlist) <= 0) {
        return -1;
    }
    return 0;
}

// The disc, its check and its title, in that order.
static int openDiscAndTitle(BLURAY_INFO_S *bc, const char *path, QO_BOOL bCheckDisc, QO_BOOL bHoldSession)
{
    bc->bd = blurayOpenDiscSharing(&bc->guard, path, bHoldSession == QO_TRUE);
    if (bc->bd == NULL) {
        return -1;
    }
    if (bCheckDisc && check_disc_info(bc) < 0) {
        return -1;
    }
    if (selectTitle(bc) < 0) {
        return -1;
    }
    // Comes last because it needs the playlist that selectTitle settled.
    return blurayCheckTitleDecrypts(&bc->guard, bc->bd, (uint32_t)bc->playlist, path);
}

int blurayOpenTitle(BLURAY_INFO_S *bc, const char *path, QO_BOOL bCheckDisc, QO_BOOL bHoldSession)
{
    // The result is held back so that the step below also runs after a failed open.
    int opened = openDiscAndTitle(bc, path, bCheckDisc, bHoldSession);
    // A record its callers may release with bd_close alone keeps no folder open.
    if (bHoldSession != QO_TRUE) {
        blurayKeepNoFolders(&bc->guard);
    }
    return opened;
}

void blurayCloseTitle(BLURAY_INFO_S *bc)
{
    blurayCloseDisc(&bc->guard, bc->bd);
    // Cleared so that a later check or close does not meet the closed handle.
    bc->bd = NULL;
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
    blurayCloseTitle(bc);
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
        // Any nonzero value counts as 1, so 2 and -1 both set the flag.
        int flag = *static_cast<int32_t *>(pArg) != 0 ? 1 : 0;
        return _bluray_setseekflag(bc->bd, flag);
    }
    case BLURAY_INVOKE_GETPROGRAMMENUM:
        return _bluray_getprogramnum(bc->bd, static_cast<int32_t *>(pArg));
    case BLURAY_INVOKE_GETPROGRAMMEINFO:
        return _bluray_getinfo_clpi(bc->bd, static_cast<BLURAY_PROGRAMME_INFO_S *>(pArg));
    // An unknown id does nothing and answers 0, not -1.
    default:
        return 0;
    }
}

} // extern "C"
