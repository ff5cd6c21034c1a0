/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A folder disc's files, looked at with the C library before anything is
 * opened: every name is resolved beneath the disc's root without following
 * a link, and only regular files and folders are ever opened (a FIFO or a
 * device in place of a file would hang a plain open, and opening a device
 * can act). */
#ifndef BLURAY_GUARD_FOLDER_H
#define BLURAY_GUARD_FOLDER_H

#include <stdint.h>

#include <libbluray/filesystem.h>

#include "filelayer/stat.h"
#include "filelayer/disc_state.h"

/* Opens the folder at disc->aszRoot as the disc's root, kept until
 * guardCloseFolderRoot; false when it is not a folder. Every later look and
 * open goes beneath this descriptor, so the disc stays the one first opened
 * even if its path is renamed. Without it (a plain folder, whose record its
 * callers may free after bd_close alone), each look and open starts from
 * the root's path. */
bool guardOpenFolderRoot(BLURAY_GUARD_DISC_S *disc);
void guardCloseFolderRoot(BLURAY_GUARD_DISC_S *disc);
/* From now on the folders walked are kept open (until guardLetGoOfFolders)
 * and later walks start from them. Only for a disc that blurayCloseDisc
 * releases, or for the length of one open. */
void guardKeepFolders(BLURAY_GUARD_DISC_S *disc);
void guardLetGoOfFolders(BLURAY_GUARD_DISC_S *disc);
/* What relPath names beneath the root, looked at without opening it. */
GUARD_FILE_TYPE_E guardFolderLook(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size);
/* The folder's file at relPath, opened when it is a regular file: its
 * descriptor and size, or -1 when absent (reason NULL) or refused. */
int guardOpenRegular(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason);
/* The folder's folder at relPath; NULL when there is none. */
BD_DIR_H *guardOpenFolderDir(BLURAY_GUARD_DISC_S *disc, const char *relPath);

#endif /* BLURAY_GUARD_FOLDER_H */
