/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A folder disc's files, looked at with the C library without ever
 * blocking: a FIFO or a device in place of a file would hang a plain open. */
#ifndef BLURAY_GUARD_FOLDER_H
#define BLURAY_GUARD_FOLDER_H

#include <stdint.h>

#include <libbluray/filesystem.h>

#include "filelayer/stat.h"
#include "filelayer/disc_state.h"

/* What a path names. */
GUARD_FILE_TYPE_E guardPathType(const char *path);
/* The folder's file at relPath, opened when it is a regular file: its
 * descriptor and size, or -1 when absent (reason NULL) or refused. */
int guardOpenRegular(const BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason);
/* The folder's folder at relPath; NULL when there is none. */
BD_DIR_H *guardOpenFolderDir(const BLURAY_GUARD_DISC_S *disc, const char *relPath);
/* Whether every file under relDir (and depth levels of folders below it) is
 * a regular file within its kind's bound; the first that is not is
 * reported. For the files the inner handle's own reader takes. */
bool guardFolderTreeSound(const BLURAY_GUARD_DISC_S *disc, const char *relDir, int depth);
/* The same for one file (absent is sound). */
bool guardFolderFileSound(const BLURAY_GUARD_DISC_S *disc, const char *relPath);

#endif /* BLURAY_GUARD_FOLDER_H */
