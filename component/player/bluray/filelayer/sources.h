/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Where a disc's files come from, chosen once per disc, and the two ways
 * the layer takes a file: whole into memory, or to be read in pieces. */
#ifndef BLURAY_GUARD_FILES_H
#define BLURAY_GUARD_FILES_H

#include <stdint.h>

#include <libbluray/filesystem.h>

#include "filelayer/disc_state.h"

typedef enum {
    GUARD_SOURCE_FOLDER,           /* read with the C library beneath its root */
    GUARD_SOURCE_ENCRYPTED_FOLDER, /* the same, its clips decrypted by the inner handle */
    GUARD_SOURCE_IMAGE,            /* an image or device, read by the inner handle */
} GUARD_SOURCE_E;

/* Whether the source reads through an inner handle. */
bool guardSourceNeedsInner(GUARD_SOURCE_E source);
/* Makes source the one disc's files come from and runs its pre-open
 * check: the inner handle's reads looked at, then the inner handle opened
 * on path. disc's folder root is open for a folder. False when refused. */
bool guardPrepareSource(BLURAY_GUARD_DISC_S *disc, GUARD_SOURCE_E source, const char *path);

/* A whole file of at most maxBytes (0: no bound). When the disc's session
 * read this very file already, its copy, which stays the session's (*owned
 * NULL); otherwise read afresh and kept in the session where it can be, or
 * else a PLAYER_MALLOCZ block that the caller frees (*owned). NULL when
 * absent (reason NULL) or refused (reason set). */
const uint8_t *guardReadWhole(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t maxBytes, uint64_t *size,
                              const char **reason, uint8_t **owned);
/* A file to be read in pieces; NULL when absent (reason NULL) or refused
 * (reason set: not a regular file, above maxBytes). */
BD_FILE_H *guardOpenPieces(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t maxBytes, const char **reason);
/* The same as stored on the disc, not decrypted: what the inner handle's
 * own decryption reads of a folder. */
BD_FILE_H *guardOpenStored(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t maxBytes, const char **reason);
BD_DIR_H *guardOpenDir(BLURAY_GUARD_DISC_S *disc, const char *relPath);

#endif /* BLURAY_GUARD_FILES_H */
