// SPDX-License-Identifier: LGPL-2.1-or-later
// A unit that did not decrypt is never handed on: libbluray is told it
// could not be read (a read of 0 bytes), and skips it as it skips a unit
// it cannot read, seeking to the next one. It is reported once, with the
// clip and its position; the bytes are wiped.
#include "filelayer/checked_clip.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "filelayer/unit_check.h"
#include "filelayer/handles.h"
#include "svr_common.h"

namespace {

constexpr const char kModuleName[] = "bluray_guard";

struct CheckedClip {
    BD_FILE_H handle;
    BD_FILE_H *decrypted;
    char aszName[32];
    int64_t s64LastReported; // -1: none yet
};

CheckedClip *clipOf(BD_FILE_H *file)
{
    return static_cast<CheckedClip *>(file->internal);
}

void reportUndecrypted(CheckedClip *clip, int64_t position)
{
    if (position == clip->s64LastReported) {
        return;
    }
    clip->s64LastReported = position;
    char line[128];
    snprintf(line, sizeof line, "%s: the unit at byte %lld does not decrypt: skipped", clip->aszName,
             (long long)position);
    PLAYER_REPORT(line, -1);
}

int64_t checkedRead(BD_FILE_H *file, uint8_t *buf, int64_t size)
{
    CheckedClip *clip = clipOf(file);
    int64_t position = clip->decrypted->tell(clip->decrypted);
    int64_t got = clip->decrypted->read(clip->decrypted, buf, size);
    if (got != GUARD_UNIT_BYTES || guardUnitDecrypted(buf)) {
        return got;
    }
    memset(buf, 0, GUARD_UNIT_BYTES);
    reportUndecrypted(clip, position);
    return 0;
}

void checkedClose(BD_FILE_H *file)
{
    CheckedClip *clip = clipOf(file);
    clip->decrypted->close(clip->decrypted);
    free(clip);
}

int64_t checkedSeek(BD_FILE_H *file, int64_t offset, int32_t origin)
{
    BD_FILE_H *decrypted = clipOf(file)->decrypted;
    return decrypted->seek(decrypted, offset, origin);
}

int64_t checkedTell(BD_FILE_H *file)
{
    BD_FILE_H *decrypted = clipOf(file)->decrypted;
    return decrypted->tell(decrypted);
}

int checkedEof(BD_FILE_H *file)
{
    // libbluray's decrypting stream has none.
    BD_FILE_H *decrypted = clipOf(file)->decrypted;
    return decrypted->eof != NULL ? decrypted->eof(decrypted) : 0;
}

constexpr GUARD_FILE_OPERATIONS_S kCheckedClip = {checkedClose, checkedSeek, checkedTell, checkedEof, checkedRead};

} // namespace

BD_FILE_H *guardCheckedClipFile(BD_FILE_H *decrypted, const char *relPath)
{
    CheckedClip *clip = static_cast<CheckedClip *>(PLAYER_MALLOCZ(sizeof(CheckedClip)));
    if (clip == NULL) {
        decrypted->close(decrypted);
        return NULL;
    }
    const char *base = strrchr(relPath, '/');
    snprintf(clip->aszName, sizeof clip->aszName, "%s", base != NULL ? base + 1 : relPath);
    clip->decrypted = decrypted;
    clip->s64LastReported = -1;
    guardSetUpFile(&clip->handle, clip, &kCheckedClip);
    return &clip->handle;
}
