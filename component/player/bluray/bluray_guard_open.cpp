// SPDX-License-Identifier: LGPL-2.1-or-later
// A disc is opened with the plug-in as libbluray's file layer
// (bd_open_files), so that no file reaches libbluray's parsers unchecked: a
// folder's files are read with the C library, an image's through a second,
// inner libbluray handle that reads its UDF file system. Without
// bd_init/bd_open_files (libbluray before 1.2) the disc is opened with
// bd_open as before, unguarded; so is an image without bd_open_file_dec and
// bd_open_dir.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bluray_guard.h"
#include "bluray_guard_disc.h"

extern "C" {
BLURAY *bd_init(void) __attribute__((weak));
int bd_open_files(BLURAY *bd, void *handle, struct bd_dir_s *(*open_dir)(void *handle, const char *rel_path),
                  struct bd_file_s *(*open_file)(void *handle, const char *rel_path)) __attribute__((weak));
}

namespace {

constexpr const char kModuleName[] = "bluray_guard";

void reportPath(const char *path, const char *reason)
{
    char line[1200];
    snprintf(line, sizeof line, "refused %s: %s", path, reason);
    PLAYER_REPORT(line, -1);
}

bool isDirectory(const char *path)
{
    return guardPathType(path) == GUARD_FILE_DIRECTORY;
}

// The folder holding BDMV: the path itself, or its parent when the path is
// the BDMV folder.
bool setRoot(BlurayGuardDisc *disc, const char *path)
{
    size_t length = strlen(path);
    while (length > 1 && path[length - 1] == '/') {
        --length;
    }
    char bdmv[1100];
    int n = snprintf(bdmv, sizeof bdmv, "%.*s/BDMV", (int)length, path);
    if (n <= 0 || (size_t)n >= sizeof bdmv) {
        return false;
    }
    bool namedBdmv =
        length >= 4 && memcmp(path + length - 4, "BDMV", 4) == 0 && (length == 4 || path[length - 5] == '/');
    if (namedBdmv && !isDirectory(bdmv)) {
        length -= 4;
    }
    bool slash = length == 0 || path[length - 1] == '/';
    n = snprintf(disc->aszRoot, sizeof disc->aszRoot, "%.*s%s", (int)length, path, slash ? "" : "/");
    return n >= 0 && (size_t)n < sizeof disc->aszRoot;
}

void releaseDisc(BlurayGuardDisc *disc)
{
    if (disc->pstImage != NULL) {
        bd_close(disc->pstImage);
    }
    memset(disc, 0, sizeof *disc);
}

// What the path names decides the layer: a folder, an image or device, or
// nothing libbluray could open without hanging. False when the disc cannot
// be opened; *unguarded when libbluray has to open it alone.
bool prepareDisc(BlurayGuardDisc *disc, const char *path, bool *unguarded)
{
    GUARD_FILE_TYPE_E type = guardPathType(path);
    if (type == GUARD_FILE_ABSENT) {
        return false;
    }
    bool folder = type == GUARD_FILE_DIRECTORY;
    if (!folder && type != GUARD_FILE_REGULAR && type != GUARD_FILE_BLOCK_DEVICE) {
        reportPath(path, "neither a folder, an image nor a disc device");
        return false;
    }
    if (!folder && !guardImageLayerAvailable()) {
        *unguarded = true;
        return false;
    }
    bool ready = folder ? setRoot(disc, path) : (disc->pstImage = bd_open(path, NULL)) != NULL;
    if (!ready) {
        releaseDisc(disc);
    }
    return ready;
}

} // namespace

extern "C" {

BLURAY *blurayOpenDisc(BLURAY_INFO_S *bc, const char *path)
{
    BlurayGuardDisc *disc = &bc->guard;
    memset(disc, 0, sizeof *disc);
    bc->bd = NULL;
    bool unguarded = bd_init == NULL || bd_open_files == NULL;
    bool prepared = !unguarded && prepareDisc(disc, path, &unguarded);
    if (unguarded) {
        if (bd_init == NULL || bd_open_files == NULL) {
            PLAYER_REPORT("the disc library lacks bd_init/bd_open_files: discs are opened unchecked", 0);
        }
        bc->bd = bd_open(path, NULL);
        return bc->bd;
    }
    if (!prepared) {
        return NULL;
    }
    BLURAY *bd = bd_init();
    // As bd_open: a disc that libbluray does not detect is not opened.
    if (bd != NULL && !bd_open_files(bd, disc, guardLayerOpenDir, guardLayerOpenFile)) {
        bd_close(bd);
        bd = NULL;
    }
    if (bd == NULL) {
        releaseDisc(disc);
    }
    bc->bd = bd;
    return bd;
}

void blurayCloseDisc(BLURAY_INFO_S *bc)
{
    if (bc->bd != NULL) {
        bd_close(bc->bd);
        bc->bd = NULL;
    }
    releaseDisc(&bc->guard);
}

} // extern "C"
