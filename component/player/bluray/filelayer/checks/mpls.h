/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The playlist check: play items, STN tables, sub-paths and marks laid out
 * inside the file, and every reference between them in range. */
#ifndef BLURAY_GUARD_MPLS_H
#define BLURAY_GUARD_MPLS_H

#include <stdint.h>

#include "filelayer/checks/bytes.h"

/* A clip that the playlist plays: its five-digit name, the STC sequence it
 * names, and whether it lies on the main path (which byte seeks walk and
 * whose in and out times, 45 kHz, make the title's time line). */
typedef struct {
    char aszName[6];
    uint32_t u32StcId;
    bool bMainPath;
    uint32_t u32InTime;
    uint32_t u32OutTime;
} GUARD_CLIP_REF_S;

/* Called once per clip reference; returns NULL to go on, or the reason why
 * the playlist cannot be played. */
typedef const char *(*GUARD_CLIP_VISIT_FN)(void *context, const GUARD_CLIP_REF_S *clip);

/* NULL when the playlist is sound and every visit agreed, else the reason. */
const char *guardCheckPlaylist(const GuardBytes &bytes, GUARD_CLIP_VISIT_FN visit, void *context);

#endif /* BLURAY_GUARD_MPLS_H */
