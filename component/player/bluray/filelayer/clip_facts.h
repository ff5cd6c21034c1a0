/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* What a clip's information tells a playlist's check about the clip: which
 * STC sequences a play item may name, their presentation times, and
 * whether byte seeks can map into it. Plain data, filled by the
 * clip-information check and kept in the clip's verdict. */
#ifndef BLURAY_GUARD_FACTS_H
#define BLURAY_GUARD_FACTS_H

#include <stdint.h>

/* STC ids whose presentation times a verdict keeps one by one. Clips of
 * real discs have one or two STC sequences; an item naming a later id is
 * held to the span of all of the clip's sequences. */
#define GUARD_TIMED_STC_IDS 8

/* Presentation times of an STC sequence, 45 kHz, as clip information and
 * playlists give them. */
typedef struct {
    uint32_t u32Start;
    uint32_t u32End;
} GUARD_STC_TIMES_S;

typedef struct {
    /* Bit n set: a play item may name STC sequence n of this clip, that is,
     * the disc library's look-up of sequence n stays inside its table. */
    uint8_t au8StcUsable[32];
    /* Times of the sequence the disc library finds for ids below
     * GUARD_TIMED_STC_IDS, and from the first start to the last end. */
    GUARD_STC_TIMES_S astStcTimes[GUARD_TIMED_STC_IDS];
    GUARD_STC_TIMES_S stAllSequences;
    /* The clip has an entry-point map, which every byte seek into it needs. */
    uint8_t bEntryMap;
} GUARD_CLIP_FACTS_S;

#endif /* BLURAY_GUARD_FACTS_H */
