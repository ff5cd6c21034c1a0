// SPDX-License-Identifier: LGPL-2.1-or-later
// bd_open reads, before it returns (libbluray 1.3.4: bd_open_disc, then
// disc_open, dec_init, _fill_disc_info and bd_get_meta), the files of the
// table below, whole. They are looked at first, through the source's own
// looker, so that a file the open would block on, or one past its kind's
// bound, fails the open before anything reads it: an image's all of them
// (libbluray's UDF reader reads them unchecked), a folder's those of the
// decryption libraries (a library may read them itself; the rest the inner
// handle reads through the layer, checked as they are opened).
#include "filelayer/inner_reads.h"

#include <stdio.h>
#include <string.h>

#include "bdmv_places.h"
#include "filelayer/kinds.h"
#include "filelayer/report.h"

namespace {

struct InnerRead {
    const char *relPath;
    int depth;       // -1: a file; 0 or more: a folder, and that many levels below
    bool decryption; // read by a decryption library, which may open it itself
    const char *why;
};

constexpr InnerRead kInnerReads[] = {
    {BDMV_AACS_DIR, 1, true, "libaacs's files (MKB, unit keys, content certificates, DUPLICATE/), read whole"},
    {BDMV_BDSVM_DIR, 1, true, "libbdplus's content code and its BACKUP copy, loaded whole"},
    {BDMV_INDEX_FILE, -1, false, "the index, parsed to fill the disc information"},
    {BDMV_AVCHD_INDEX_FILE, -1, false, "the index under AVCHD's 8.3 name"},
    {BDMV_BACKUP_INDEX_FILE, -1, false, "the index's copy, parsed when the main one fails"},
    {BDMV_PLAYLIST_DIR, 0, false, "without an index, every playlist, parsed to find titles"},
    {BDMV_BACKUP_PLAYLIST_DIR, 0, false, "the playlists' copies, parsed when a main one fails"},
    {BDMV_META_DL_DIR, 0, false, "the disc library's XML (bdmt_*), parsed by libxml2 for the disc's name"},
    {BDMV_META_TN_DIR, 0, false, "the chapter names' XML (tnmt_*), parsed by libxml2"},
    {BDMV_CERTIFICATE_ID_FILE, -1, false, "a BD-J disc's identity"},
    {BDMV_CERTIFICATE_BACKUP_ID_FILE, -1, false, "its copy, read when the main one fails"},
};

struct Walk {
    const GUARD_LOOKER_S *looker;
    const char *relDir;
    int depth;
    bool sound;
};

bool entrySound(const GUARD_LOOKER_S *looker, const char *relPath, int depth);

bool visitEntry(void *context, const char *name)
{
    Walk *walk = static_cast<Walk *>(context);
    char relPath[1024];
    int n = snprintf(relPath, sizeof relPath, "%s/%s", walk->relDir, name);
    if (n > 0 && (size_t)n < sizeof relPath) { // a longer name no open asks for
        walk->sound = entrySound(walk->looker, relPath, walk->depth);
    }
    return walk->sound;
}

// A file within its kind's bound, or a folder (looked into while depth
// lasts); anything else, a link included, is refused.
bool entrySound(const GUARD_LOOKER_S *looker, const char *relPath, int depth)
{
    uint64_t size = 0;
    GUARD_FILE_TYPE_E type = looker->look(looker->pContext, relPath, &size);
    const char *reason = NULL;
    if (type == GUARD_FILE_DIRECTORY) {
        Walk walk = {looker, relPath, depth - 1, true};
        if (depth > 0) {
            looker->list(looker->pContext, relPath, visitEntry, &walk);
        }
        return walk.sound;
    }
    if (type == GUARD_FILE_REGULAR) {
        reason = guardSizeRefusal(guardKindOf(relPath).u64MaxBytes, size);
    } else if (type == GUARD_FILE_LINK) {
        reason = "a symbolic link (a disc holds none)";
    } else if (type != GUARD_FILE_ABSENT) {
        reason = "not a regular file";
    }
    if (reason != NULL) {
        guardReportRefusal(relPath, reason);
    }
    return reason == NULL;
}

} // namespace

bool guardInnerReadsSound(const GUARD_LOOKER_S *looker)
{
    for (const InnerRead &read : kInnerReads) {
        if ((read.decryption || !looker->bLayered) &&
            !entrySound(looker, read.relPath, read.depth < 0 ? 0 : read.depth + 1)) {
            return false;
        }
    }
    return true;
}
