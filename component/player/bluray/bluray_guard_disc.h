/* The file layer that the plug-in puts under libbluray for one open disc
 * (its state: bluray_guard_state.h). */
#ifndef BLURAY_GUARD_DISC_H
#define BLURAY_GUARD_DISC_H

#include <stdint.h>

#include <libbluray/bluray.h>
#include <libbluray/filesystem.h>

#include "bluray_guard_clpi.h"
#include "bluray_guard_stat.h"

/* A whole file of at most maxBytes, read into a PLAYER_MALLOCZ block that
 * the caller frees. NULL when absent (reason NULL) or refused (reason set). */
uint8_t *guardReadWhole(BlurayGuardDisc *disc, const char *relPath, uint64_t maxBytes, uint64_t *size,
                        const char **reason);
/* A file to be read in pieces, refused (reason set) when it is not a
 * regular file or above maxBytes (0: no bound). */
BD_FILE_H *guardOpenPieces(BlurayGuardDisc *disc, const char *relPath, uint64_t maxBytes, const char **reason);
/* A file served from memory; takes the block over. NULL when out of memory
 * (the block is then freed). */
BD_FILE_H *guardMemoryFile(uint8_t *data, uint64_t size);
BD_DIR_H *guardOpenDir(BlurayGuardDisc *disc, const char *relPath);
/* What a path names, without blocking on it. */
GUARD_FILE_TYPE_E guardPathType(const char *path);
/* Whether every file under a folder's relDir (and depth levels of folders
 * below it) is a regular file within its kind's bound; the first that is
 * not is reported. For files the inner handle's own reader takes. */
bool guardFolderTreeSound(BlurayGuardDisc *disc, const char *relDir, int depth);
/* The same for one file of a folder (absent is sound). */
bool guardFolderFileSound(BlurayGuardDisc *disc, const char *relPath);
/* Whether this libbluray lets the layer read an image through it. */
bool guardImageLayerAvailable();

/* The verdict on clip information name (five digits), judged once while
 * the disc's table has room. */
const GUARD_CLIP_VERDICT_S *guardClipVerdict(BlurayGuardDisc *disc, const char *name);

/* The one diagnostic line of a refused file. */
void guardReportRefusal(const char *relPath, const char *reason);

/* The verdict already given on a clip, NULL when none. */
const GUARD_CLIP_VERDICT_S *guardKnownClip(BlurayGuardDisc *disc, const char *name);

/* libbluray's two callbacks of bd_open_files, with the disc as handle. */
BD_FILE_H *guardLayerOpenFile(void *handle, const char *relPath);
BD_DIR_H *guardLayerOpenDir(void *handle, const char *relPath);

#endif /* BLURAY_GUARD_DISC_H */
