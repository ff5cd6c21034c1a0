/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Where a disc's files come from, chosen once per disc, and the two ways
 * the layer takes a file: whole into memory, or to be read in pieces. */
#ifndef BLURAY_GUARD_FILES_H
#define BLURAY_GUARD_FILES_H

#include <stdint.h>

#include <libbluray/filesystem.h>

#include "filelayer/disc_state.h"

/* Chooses where disc's files come from, once it is prepared: a folder
 * (aszRoot set) read with the C library, its clips decrypted through the
 * inner handle when it has one; an image or device (no root) read through
 * the inner handle. */
void guardChooseSource(BLURAY_GUARD_DISC_S *disc);
/* Whether this libbluray lets the layer read through an inner handle. */
bool guardInnerFilesAvailable();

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
BD_DIR_H *guardOpenDir(BLURAY_GUARD_DISC_S *disc, const char *relPath);

#endif /* BLURAY_GUARD_FILES_H */
