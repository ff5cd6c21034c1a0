/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The clip-information check: the sections that the disc library walks
 * without bounds when it maps times and packets (sequences, programmes,
 * entry-point maps) must lie inside the file and refer only inside it. */
#ifndef BLURAY_GUARD_CLPI_H
#define BLURAY_GUARD_CLPI_H

#include <stdint.h>

#include "filelayer/checks/bytes.h"
#include "filelayer/clip_facts.h"

/* NULL when the clip information is sound (facts filled), else the reason. */
const char *guardCheckClipInfo(const GuardBytes &bytes, GUARD_CLIP_FACTS_S *facts);

static inline bool guardStcUsable(const GUARD_CLIP_FACTS_S *facts, uint32_t stcId)
{
    return (facts->au8StcUsable[stcId >> 3] >> (stcId & 7)) & 1;
}

/* Whether a play item's in and out times (45 kHz) lie inside the STC
 * sequence stcId of the clip, within the overshoot an authored cut has. */
bool guardPlayItemFits(const GUARD_CLIP_FACTS_S *facts, uint32_t stcId, uint32_t inTime, uint32_t outTime);

#endif /* BLURAY_GUARD_CLPI_H */
