/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* What libbluray's own open of a disc (the inner handle's bd_open) reads
 * before it returns, and the one walk that looks at all of it first. */
#ifndef BLURAY_GUARD_INNER_READS_H
#define BLURAY_GUARD_INNER_READS_H

#include <stdint.h>

#include "filelayer/stat.h"

/* How a source lets the walk see its files without opening any of them. */
typedef struct {
    void *pContext;
    /* What relPath is, and its size. */
    GUARD_FILE_TYPE_E (*look)(void *context, const char *relPath, uint64_t *size);
    /* Calls each for every name in the folder relDir but "." and ".."
     * until it returns false; false when there is no such folder. */
    bool (*list)(void *context, const char *relDir, bool (*each)(void *walk, const char *name), void *walk);
    /* The inner handle reads the source's files through the layer (a
     * folder): only the decryption libraries' own need looking at first,
     * since a decryption library may read them itself. */
    bool bLayered;
} GUARD_LOOKER_S;

/* Whether everything the inner open reads is a regular file within its
 * kind's bound (folders where the open lists them); the first that is
 * not is reported. */
bool guardInnerReadsSound(const GUARD_LOOKER_S *looker);

#endif /* BLURAY_GUARD_INNER_READS_H */
