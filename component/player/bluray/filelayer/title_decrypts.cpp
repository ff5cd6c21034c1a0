// SPDX-License-Identifier: LGPL-2.1-or-later
// libaacs "decrypts" a unit with a wrong key, or takes a disc without a
// CPS unit file for unencrypted, and says it succeeded; libbluray checks
// only a unit's first packet, which AACS leaves clear. So the title is
// tried before it plays: the first unit of each clip, read through the
// handle that decrypts, must come back decrypted.
#include "filelayer/title_decrypts.h"

#include <stdio.h>

#include <libbluray/filesystem.h>

#include "bdmv_places.h"
#include "filelayer/protection.h"
#include "filelayer/report.h"
#include "filelayer/unit_check.h"

extern "C" {
struct bd_file_s *bd_open_file_dec(BLURAY *bd, const char *path) __attribute__((weak));
}

namespace {

// False when the clip's first unit came back scrambled; a clip that cannot
// be opened or is shorter than a unit is left to libbluray's own reading.
bool firstUnitDecrypts(BLURAY *inner, const char *clipId)
{
    char path[40];
    snprintf(path, sizeof path, BDMV_STREAM_FOLDER "%.5s.m2ts", clipId);
    BD_FILE_H *file = bd_open_file_dec(inner, path);
    if (file == NULL) {
        return true;
    }
    uint8_t unit[GUARD_UNIT_BYTES];
    bool decrypts = file->read(file, unit, sizeof unit) != (int64_t)sizeof unit || guardUnitDecrypted(unit);
    file->close(file);
    return decrypts;
}

// The first clip of the title whose first unit does not decrypt; NULL when
// every one does.
const char *undecryptedClip(BLURAY *inner, const BLURAY_TITLE_INFO *title)
{
    for (uint32_t i = 0; i < title->clip_count; ++i) {
        if (!firstUnitDecrypts(inner, title->clips[i].clip_id)) {
            return title->clips[i].clip_id;
        }
    }
    return NULL;
}

} // namespace

extern "C" int blurayCheckTitleDecrypts(BLURAY_GUARD_DISC_S *disc, BLURAY *bd, uint32_t playlist, const char *path)
{
    if (disc == NULL || bd == NULL || !disc->bCheckUnits || disc->pstInner == NULL || bd_open_file_dec == NULL) {
        return 0;
    }
    BLURAY_TITLE_INFO *title = bd_get_playlist_info(bd, playlist, 0);
    if (title == NULL) {
        return 0;
    }
    const char *clip = undecryptedClip(disc->pstInner, title);
    int result = 0;
    const BLURAY_DISC_INFO *info = bd_get_disc_info(disc->pstInner);
    if (clip != NULL && info != NULL) {
        char line[768];
        guardReportRefusal(path, guardUndecryptedRefusal(info, clip, line, sizeof line));
        guardKeepRefusal(disc, info, true);
        result = -1;
    }
    bd_free_title_info(title);
    return result;
}
