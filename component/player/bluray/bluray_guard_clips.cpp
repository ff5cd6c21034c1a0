// SPDX-License-Identifier: LGPL-2.1-or-later
// The verdict on each clip's information, judged once per disc: the first
// of the places libbluray looks that holds a sound file is the one it will
// parse, since the layer refuses the unsound ones before it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bluray_guard_disc.h"
#include "bluray_guard_kinds.h"
#include "svr_common.h"

namespace {

// Where libbluray looks for a clip's information, in its order (the BACKUP
// copy when the main one does not parse; AVCHD's 8.3 names).
const char *const kClipInfoPlaces[] = {
    "BDMV/CLIPINF/%s.clpi",
    "BDMV/BACKUP/CLIPINF/%s.clpi",
    "BDMV/CLIPINF/%s.CPI",
    "BDMV/BACKUP/CLIPINF/%s.CPI",
};

GUARD_CLIP_VERDICT_S *findClip(BlurayGuardDisc *disc, const char *name)
{
    for (uint32_t i = 0; i < disc->u32ClipCount; ++i) {
        if (memcmp(disc->astClips[i].aszName, name, 6) == 0) {
            return &disc->astClips[i];
        }
    }
    return NULL;
}

// A slot for a new verdict: a free one, else the oldest one's.
GUARD_CLIP_VERDICT_S *addClip(BlurayGuardDisc *disc, const char *name)
{
    GUARD_CLIP_VERDICT_S *clip;
    if (disc->u32ClipCount < BLURAY_GUARD_CLIP_SLOTS) {
        clip = &disc->astClips[disc->u32ClipCount++];
    } else {
        clip = &disc->astClips[disc->u32NextSlot];
        disc->u32NextSlot = (disc->u32NextSlot + 1) % BLURAY_GUARD_CLIP_SLOTS;
    }
    memset(clip, 0, sizeof *clip);
    memcpy(clip->aszName, name, 6);
    return clip;
}

void judge(BlurayGuardDisc *disc, GUARD_CLIP_VERDICT_S *clip)
{
    GUARD_KIND_RULE_S rule = guardKindOf(".clpi");
    for (const char *place : kClipInfoPlaces) {
        char path[64];
        snprintf(path, sizeof path, place, clip->aszName);
        uint64_t size = 0;
        const char *reason = NULL;
        uint8_t *data = guardReadWhole(disc, path, rule.u64MaxBytes, &size, &reason);
        if (data != NULL) {
            reason = guardCheckClipInfo(GuardBytes(data, size), &clip->stFacts);
            free(data);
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

const GUARD_CLIP_VERDICT_S *guardKnownClip(BlurayGuardDisc *disc, const char *name)
{
    return findClip(disc, name);
}

const GUARD_CLIP_VERDICT_S *guardClipVerdict(BlurayGuardDisc *disc, const char *name)
{
    GUARD_CLIP_VERDICT_S *clip = findClip(disc, name);
    if (clip == NULL) {
        clip = addClip(disc, name);
        judge(disc, clip);
    }
    return clip;
}
