/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The file layer itself: libbluray's two callbacks of bd_open_files, with
 * the layer's record of the disc as their handle. */
#ifndef BLURAY_GUARD_LAYER_H
#define BLURAY_GUARD_LAYER_H

#include <libbluray/filesystem.h>

#include "filelayer/disc_state.h"

BD_FILE_H *guardLayerOpenFile(void *handle, const char *relPath);
BD_DIR_H *guardLayerOpenDir(void *handle, const char *relPath);
/* A file the inner handle opens of a folder: as the checked handle gets
 * it, except that the decryption libraries' files are served (bounded) and
 * clips come as stored, for the inner handle to decrypt. */
BD_FILE_H *guardInnerLayerOpenFile(BLURAY_GUARD_DISC_S *disc, const char *relPath);

#endif /* BLURAY_GUARD_LAYER_H */
