// SPDX-License-Identifier: LGPL-2.1-or-later
// The file layer's two callbacks: every file libbluray opens passes here.
// A navigation file is read whole (bounded), checked, and served from that
// copy, so libbluray parses exactly the bytes that were checked; a file that
// fails is refused with one diagnostic line and libbluray sees it as absent
// (a refused playlist drops out of the title list, a refused main file lets
// libbluray try its BACKUP copy, which comes through here too).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "filelayer/callbacks.h"

#include "filelayer/clip_verdicts.h"
#include "filelayer/checks/clpi.h"
#include "filelayer/sources.h"
#include "filelayer/handles.h"
#include "filelayer/checks/index.h"
#include "filelayer/checks/movie_objects.h"
#include "filelayer/kinds.h"
#include "filelayer/checks/mpls.h"
#include "filelayer/report.h"

namespace {

// Names come from the disc's own data (directory entries, object names):
// nothing may climb out of the disc's root.
bool staysInside(const char *relPath)
{
    if (relPath[0] == '/') {
        return false;
    }
    for (const char *at = relPath; (at = strstr(at, "..")) != NULL; at += 2) {
        bool starts = at == relPath || at[-1] == '/';
        bool ends = at[2] == '\0' || at[2] == '/';
        if (starts && ends) {
            return false;
        }
    }
    return true;
}

// Every clip the playlist plays must have sound information; a clip on the
// main path also an entry-point map (byte seeks use it unchecked) and in
// and out times inside the sequence it names (the title's time line is made
// of them), and the STC sequence each play item names must resolve inside
// its table.
const char *visitClip(void *context, const GUARD_CLIP_REF_S *ref)
{
    const GUARD_CLIP_VERDICT_S *clip = guardClipVerdict(static_cast<BLURAY_GUARD_DISC_S *>(context), ref->aszName);
    if (clip == NULL) {
        return "out of memory";
    }
    if (!clip->bSound) {
        return "a clip's information is missing or unsound";
    }
    if (ref->bMainPath && !clip->stFacts.bEntryMap) {
        return "a clip has no entry-point map";
    }
    if (!guardStcUsable(&clip->stFacts, ref->u32StcId)) {
        return "a play item names an STC sequence outside its clip's table";
    }
    if (ref->bMainPath && !guardPlayItemFits(&clip->stFacts, ref->u32StcId, ref->u32InTime, ref->u32OutTime)) {
        return "a play item's times lie outside its clip's presentation times";
    }
    return NULL;
}

// Clip information is judged when a playlist that plays it is checked; the
// copy libbluray then parses must agree with that judgement, or a file
// swapped in between would pass unjudged.
const char *checkClipAsJudged(BLURAY_GUARD_DISC_S *disc, const char *relPath, const GuardBytes &bytes)
{
    GUARD_CLIP_FACTS_S facts;
    const char *reason = guardCheckClipInfo(bytes, &facts);
    const char *base = strrchr(relPath, '/');
    base = base != NULL ? base + 1 : relPath;
    if (reason != NULL || strlen(base) < 5) {
        return reason;
    }
    char name[6];
    memcpy(name, base, 5);
    name[5] = '\0';
    const GUARD_CLIP_VERDICT_S *judged = guardKnownClip(disc, name);
    if (judged != NULL && judged->bSound && memcmp(&judged->stFacts, &facts, sizeof facts) != 0) {
        return "changed since its playlist was checked";
    }
    return NULL;
}

const char *check(BLURAY_GUARD_DISC_S *disc, const char *relPath, GUARD_KIND_E kind, const GuardBytes &bytes)
{
    switch (kind) {
    case GUARD_KIND_INDEX:
        return guardCheckIndex(bytes);
    case GUARD_KIND_MOVIE_OBJECTS:
        return guardCheckMovieObjects(bytes);
    case GUARD_KIND_PLAYLIST:
        return guardCheckPlaylist(bytes, visitClip, disc);
    case GUARD_KIND_CLIP_INFO:
        return checkClipAsJudged(disc, relPath, bytes);
    default:
        return NULL;
    }
}

// A file libbluray reads whole: read into memory within its bound,
// checked when it is of a checked kind, and served from that copy, so that
// what libbluray parses is what was checked and no later growth of the
// file reaches it. *refused tells a refusal from an absent file.
BD_FILE_H *openWhole(BLURAY_GUARD_DISC_S *disc, const char *relPath, GUARD_KIND_RULE_S rule, bool *refused)
{
    uint64_t size = 0;
    const char *reason = NULL;
    uint8_t *owned = NULL;
    const uint8_t *data = guardReadWhole(disc, relPath, rule.u64MaxBytes, &size, &reason, &owned);
    if (data != NULL) {
        // A copy the session shares is checked again here: the check of a
        // playlist judges its clips on this disc.
        reason = check(disc, relPath, rule.eKind, GuardBytes(data, size));
        if (reason == NULL) {
            return owned != NULL ? guardMemoryFile(owned, size) : guardBorrowedMemoryFile(data, size);
        }
        free(owned);
    }
    *refused = reason != NULL;
    if (reason != NULL) {
        guardReportRefusal(relPath, reason);
    }
    return NULL;
}

BD_FILE_H *reported(const char *relPath, BD_FILE_H *file, const char *reason)
{
    if (file == NULL && reason != NULL) {
        guardReportRefusal(relPath, reason);
    }
    return file;
}

} // namespace

BD_FILE_H *guardLayerOpenFile(void *handle, const char *relPath)
{
    BLURAY_GUARD_DISC_S *disc = static_cast<BLURAY_GUARD_DISC_S *>(handle);
    if (disc == NULL || relPath == NULL) {
        return NULL;
    }
    if (!staysInside(relPath)) {
        guardReportRefusal(relPath, "path leaves the disc");
        return NULL;
    }
    GUARD_KIND_RULE_S rule = guardKindOf(relPath);
    // Only the inner handle runs the decryption libraries: to this one the
    // disc is plain, so libbluray loads none of them here in vain.
    if (rule.eKind == GUARD_KIND_DECRYPTION) {
        return NULL;
    }
    bool refused = false;
    if (rule.eKind != GUARD_KIND_STREAM) {
        return openWhole(disc, relPath, rule, &refused);
    }
    const char *reason = NULL;
    BD_FILE_H *file = guardOpenPieces(disc, relPath, rule.u64MaxBytes, &reason);
    return reported(relPath, file, reason);
}

BD_FILE_H *guardInnerLayerOpenFile(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    if (!staysInside(relPath)) {
        guardReportRefusal(relPath, "path leaves the disc");
        return NULL;
    }
    GUARD_KIND_RULE_S rule = guardKindOf(relPath);
    if (rule.eKind == GUARD_KIND_STREAM) {
        const char *reason = NULL;
        BD_FILE_H *file = guardOpenStored(disc, relPath, rule.u64MaxBytes, &reason);
        return reported(relPath, file, reason);
    }
    bool refused = false;
    BD_FILE_H *file = openWhole(disc, relPath, rule, &refused);
    if (refused && rule.eKind == GUARD_KIND_DECRYPTION) {
        disc->bInnerRefused = 1;
    }
    return file;
}

BD_DIR_H *guardLayerOpenDir(void *handle, const char *relPath)
{
    BLURAY_GUARD_DISC_S *disc = static_cast<BLURAY_GUARD_DISC_S *>(handle);
    if (disc == NULL || relPath == NULL || !staysInside(relPath)) {
        return NULL;
    }
    return guardOpenDir(disc, relPath);
}
