// SPDX-License-Identifier: LGPL-2.1-or-later
// The verdict on each clip's information, judged once per disc: the first
// of the places libbluray looks that holds a sound file is the one it will
// parse, since the layer refuses the unsound ones before it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "filelayer/clip_verdicts.h"

#include "bdmv_places.h"
#include "filelayer/checks/clpi.h"
#include "filelayer/sources.h"
#include "filelayer/kinds.h"
#include "filelayer/report.h"
#include "svr_common.h"

namespace {

// Where libbluray looks for a clip's information, in its order (the BACKUP
// copy when the main one does not parse; AVCHD's 8.3 names).
const char *const kClipInfoPlaces[] = {
    BDMV_CLIPINF_FOLDER "%s.clpi",
    BDMV_BACKUP_CLIPINF_FOLDER "%s.clpi",
    BDMV_CLIPINF_FOLDER "%s.CPI",
    BDMV_BACKUP_CLIPINF_FOLDER "%s.CPI",
};

uint32_t slotCount(const BLURAY_GUARD_DISC_S *disc)
{
    return disc->u32ClipSlots != 0 ? disc->u32ClipSlots : BLURAY_GUARD_CLIPS_IN_RECORD;
}

GUARD_CLIP_VERDICT_S *slots(BLURAY_GUARD_DISC_S *disc)
{
    return disc->pstClips != NULL ? disc->pstClips : disc->astFirstClips;
}

// The slot holding name, or the free one where it belongs: open addressing
// on the five characters, the table never more than half full.
GUARD_CLIP_VERDICT_S *slotOf(GUARD_CLIP_VERDICT_S *table, uint32_t count, const char *name)
{
    uint32_t hash = 2166136261u;
    for (int i = 0; i < 5; ++i) {
        hash = (hash ^ (uint8_t)name[i]) * 16777619u;
    }
    for (uint32_t i = hash & (count - 1);; i = (i + 1) & (count - 1)) {
        if (table[i].aszName[0] == '\0' || memcmp(table[i].aszName, name, 6) == 0) {
            return &table[i];
        }
    }
}

GUARD_CLIP_VERDICT_S *findClip(BLURAY_GUARD_DISC_S *disc, const char *name)
{
    GUARD_CLIP_VERDICT_S *clip = slotOf(slots(disc), slotCount(disc), name);
    return clip->aszName[0] != '\0' ? clip : NULL;
}

// Twice the slots, every verdict moved over; false when out of memory.
bool grow(BLURAY_GUARD_DISC_S *disc)
{
    uint32_t oldCount = slotCount(disc);
    uint32_t newCount = oldCount * 2;
    if (newCount > UINT32_MAX / sizeof(GUARD_CLIP_VERDICT_S)) {
        return false;
    }
    GUARD_CLIP_VERDICT_S *table =
        static_cast<GUARD_CLIP_VERDICT_S *>(PLAYER_MALLOCZ((QO_U32)(newCount * sizeof(GUARD_CLIP_VERDICT_S))));
    if (table == NULL) {
        return false;
    }
    GUARD_CLIP_VERDICT_S *old = slots(disc);
    for (uint32_t i = 0; i < oldCount; ++i) {
        if (old[i].aszName[0] != '\0') {
            memcpy(slotOf(table, newCount, old[i].aszName), &old[i], sizeof old[i]);
        }
    }
    free(disc->pstClips);
    disc->pstClips = table;
    disc->u32ClipSlots = newCount;
    return true;
}

// A free slot for a new verdict; NULL when out of memory.
GUARD_CLIP_VERDICT_S *addClip(BLURAY_GUARD_DISC_S *disc, const char *name)
{
    if ((disc->u32ClipCount + 1) * 2 > slotCount(disc) && !grow(disc)) {
        return NULL;
    }
    GUARD_CLIP_VERDICT_S *clip = slotOf(slots(disc), slotCount(disc), name);
    memset(clip, 0, sizeof *clip);
    memcpy(clip->aszName, name, 6);
    ++disc->u32ClipCount;
    return clip;
}

void judge(BLURAY_GUARD_DISC_S *disc, GUARD_CLIP_VERDICT_S *clip)
{
    GUARD_KIND_RULE_S rule = guardRuleOf(GUARD_KIND_CLIP_INFO);
    for (const char *place : kClipInfoPlaces) {
        char path[64];
        snprintf(path, sizeof path, place, clip->aszName);
        uint64_t size = 0;
        const char *reason = NULL;
        uint8_t *owned = NULL;
        const uint8_t *data = guardReadWhole(disc, path, rule.u64MaxBytes, &size, &reason, &owned);
        if (data != NULL) {
            reason = guardCheckClipInfo(GuardBytes(data, size), &clip->stFacts);
            free(owned);
            clip->bSound = reason == NULL;
        }
        if (reason != NULL) {
            guardReportRefusal(path, reason);
        }
        if (clip->bSound) {
            return;
        }
    }
}

} // namespace

const GUARD_CLIP_VERDICT_S *guardKnownClip(BLURAY_GUARD_DISC_S *disc, const char *name)
{
    return findClip(disc, name);
}

const GUARD_CLIP_VERDICT_S *guardClipVerdict(BLURAY_GUARD_DISC_S *disc, const char *name)
{
    GUARD_CLIP_VERDICT_S *clip = findClip(disc, name);
    if (clip == NULL) {
        clip = addClip(disc, name);
        if (clip != NULL) {
            judge(disc, clip);
        }
    }
    return clip;
}

void guardReleaseClips(BLURAY_GUARD_DISC_S *disc)
{
    free(disc->pstClips);
    disc->pstClips = NULL;
    disc->u32ClipSlots = 0;
    disc->u32ClipCount = 0;
}
