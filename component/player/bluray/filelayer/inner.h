/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The inner handle: libbluray opened on the disc's own path, as it would
 * be opened alone, so that the decryption libraries get that path; yet
 * every file it opens comes through the layer (a folder's files checked by
 * their kinds beneath the disc's root, an image as the descriptor that was
 * checked), so nothing it reads can change between a check and its use. */
#ifndef BLURAY_GUARD_INNER_H
#define BLURAY_GUARD_INNER_H

#include <libbluray/bluray.h>
#include <libbluray/filesystem.h>

#include "filelayer/disc_state.h"

/* Whether this libbluray lets the layer open and read an inner handle. */
bool guardInnerAvailable();
/* Opens disc->pstInner on path; an image's reads come from imageFd (-1 for
 * a folder, whose files come from beneath its root). False on failure, or
 * when a decryption file was refused during the open. */
bool guardInnerOpen(BLURAY_GUARD_DISC_S *disc, const char *path, int imageFd);
/* A clip of the inner handle's disc, decrypted as libbluray alone reads it;
 * NULL when absent or refused. */
BD_FILE_H *guardInnerFileDec(BLURAY_GUARD_DISC_S *disc, const char *relPath);
BD_DIR_H *guardInnerDir(BLURAY_GUARD_DISC_S *disc, const char *relPath);
/* Closes the inner handle, when there is one. */
void guardInnerClose(BLURAY_GUARD_DISC_S *disc);

#endif /* BLURAY_GUARD_INNER_H */
