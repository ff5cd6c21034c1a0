/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The verdicts on a disc's clip information, kept while the disc is open. */
#ifndef BLURAY_GUARD_CLIPS_H
#define BLURAY_GUARD_CLIPS_H

#include "filelayer/disc_state.h"

/* The verdict on clip information name (five digits), judged once and kept
 * while the disc is open; NULL when out of memory. The pointer lasts until
 * the next verdict. */
const GUARD_CLIP_VERDICT_S *guardClipVerdict(BLURAY_GUARD_DISC_S *disc, const char *name);
/* The verdict already given on a clip, NULL when none. */
const GUARD_CLIP_VERDICT_S *guardKnownClip(BLURAY_GUARD_DISC_S *disc, const char *name);
/* Frees what the verdicts took beyond the disc record. */
void guardReleaseClips(BLURAY_GUARD_DISC_S *disc);

#endif /* BLURAY_GUARD_CLIPS_H */
