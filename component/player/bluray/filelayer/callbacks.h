/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The file layer itself: libbluray's two callbacks of bd_open_files, with
 * the layer's record of the disc as their handle. */
#ifndef BLURAY_GUARD_LAYER_H
#define BLURAY_GUARD_LAYER_H

#include <libbluray/filesystem.h>

BD_FILE_H *guardLayerOpenFile(void *handle, const char *relPath);
BD_DIR_H *guardLayerOpenDir(void *handle, const char *relPath);

#endif /* BLURAY_GUARD_LAYER_H */
