/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Which kind of disc file a path names, and what the guard allows for it. */
#ifndef BLURAY_GUARD_KINDS_H
#define BLURAY_GUARD_KINDS_H

#include <stdint.h>

typedef enum {
    GUARD_KIND_INDEX,
    GUARD_KIND_MOVIE_OBJECTS,
    GUARD_KIND_PLAYLIST,
    GUARD_KIND_CLIP_INFO,
    GUARD_KIND_READ_WHOLE, /* read whole by the disc library, not parsed by us */
    GUARD_KIND_DECRYPTION, /* AACS and BD+ files: read only by the decryption
                              libraries, through the inner handle */
    GUARD_KIND_STREAM,     /* read in pieces: clips, BD-J archives */
} GUARD_KIND_E;

typedef struct {
    GUARD_KIND_E eKind;
    uint64_t u64MaxBytes; /* 0: no bound */
} GUARD_KIND_RULE_S;

/* The rule for a path relative to the disc's root, as the disc library
 * names it ("BDMV/PLAYLIST/00001.mpls"). */
GUARD_KIND_RULE_S guardKindOf(const char *relPath);
/* The rule of a kind's first row: the bound of a checked kind, whose rows
 * all share it. */
GUARD_KIND_RULE_S guardRuleOf(GUARD_KIND_E kind);

/* Why a file of size bytes is refused under a bound of maxBytes (0: none);
 * NULL within it. */
const char *guardSizeRefusal(uint64_t maxBytes, uint64_t size);

#endif /* BLURAY_GUARD_KINDS_H */
