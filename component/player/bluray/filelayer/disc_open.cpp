// SPDX-License-Identifier: LGPL-2.1-or-later
// A disc is opened with the plug-in as libbluray's file layer
// (bd_open_files), so that no file reaches libbluray's parsers unchecked: a
// folder's files are read with the C library, an image's through a second,
// inner libbluray handle that reads its UDF file system. An encrypted
// folder gets an inner handle too: libbluray hands the decryption libraries
// the disc's path only when it opens the path itself, so the inner handle,
// opened on the path as libbluray alone would open it, decrypts the clips
// and the checked handle reads them through it. Without bd_init/
// bd_open_files (libbluray before 1.2) the disc is opened with bd_open as
// before, unguarded; so is an image or an encrypted folder without
// bd_open_file_dec and bd_open_dir.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "filelayer/disc_open.h"

#include "filelayer/clip_verdicts.h"
#include "filelayer/sources.h"
#include "filelayer/folder.h"
#include "filelayer/image.h"
#include "filelayer/callbacks.h"
#include "filelayer/protection.h"
#include "filelayer/report.h"
#include "svr_common.h"

extern "C" {
BLURAY *bd_init(void) __attribute__((weak));
int bd_open_files(BLURAY *bd, void *handle, struct bd_dir_s *(*open_dir)(void *handle, const char *rel_path),
                  struct bd_file_s *(*open_file)(void *handle, const char *rel_path)) __attribute__((weak));
uint32_t bd_get_debug_mask(void) __attribute__((weak));
void bd_set_debug_mask(uint32_t mask) __attribute__((weak));
}

namespace {

constexpr const char kModuleName[] = "bluray_guard";

// libbluray writes to standard error on its own, and a folder opened
// through the layer always draws "failed opening UDF image (null)" from it:
// unless the host turned diagnostics on, the open is quiet. The mask is the
// process's, so it is put back as it was.
class QuietDiscLibrary {
public:
    QuietDiscLibrary() : m_active(!playerDiagnosticsOn() && bd_get_debug_mask != NULL && bd_set_debug_mask != NULL)
    {
        if (m_active) {
            m_saved = bd_get_debug_mask();
            bd_set_debug_mask(0);
        }
    }
    ~QuietDiscLibrary()
    {
        if (m_active) {
            bd_set_debug_mask(m_saved);
        }
    }
    QuietDiscLibrary(const QuietDiscLibrary &) = delete;
    QuietDiscLibrary &operator=(const QuietDiscLibrary &) = delete;

private:
    bool m_active;
    uint32_t m_saved = 0;
};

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

// libbluray takes a disc as AACS-protected when this file is there (and
// only then looks for BD+ too).
bool folderEncrypted(const BlurayGuardDisc *disc)
{
    char path[1100];
    int n = snprintf(path, sizeof path, "%sAACS/Unit_Key_RO.inf", disc->aszRoot);
    return n > 0 && (size_t)n < sizeof path && guardPathType(path) != GUARD_FILE_ABSENT;
}

// What the inner handle's open reads of a folder with libbluray's own
// reader, unchecked: the decryption libraries' files and index.bdmv.
bool innerReadsSound(BlurayGuardDisc *disc)
{
    return guardFolderTreeSound(disc, "AACS", 1) && guardFolderTreeSound(disc, "BDSVM", 1) &&
           guardFolderFileSound(disc, "BDMV/index.bdmv") && guardFolderFileSound(disc, "BDMV/BACKUP/index.bdmv");
}

void releaseDisc(BlurayGuardDisc *disc)
{
    if (disc->pstInner != NULL) {
        bd_close(disc->pstInner);
    }
    guardReleaseClips(disc);
    memset(disc, 0, sizeof *disc);
}

// What the path names decides the layer: a folder (encrypted or not), an
// image or device, or nothing libbluray could open without hanging. False
// when the disc cannot be opened; *unguarded when libbluray has to open it
// alone.
bool prepareDisc(BlurayGuardDisc *disc, const char *path, bool *unguarded)
{
    GUARD_FILE_TYPE_E type = guardPathType(path);
    if (type == GUARD_FILE_ABSENT) {
        return false;
    }
    bool folder = type == GUARD_FILE_DIRECTORY;
    if (!folder && type != GUARD_FILE_REGULAR && type != GUARD_FILE_BLOCK_DEVICE) {
        guardReportRefusal(path, "neither a folder, an image nor a disc device");
        return false;
    }
    if (folder && !setRoot(disc, path)) {
        return false;
    }
    bool needsInner = !folder || folderEncrypted(disc);
    if (!needsInner) {
        guardChooseSource(disc);
        return true;
    }
    if (!guardInnerFilesAvailable()) {
        *unguarded = true;
        return false;
    }
    bool ready = folder ? innerReadsSound(disc) : guardImageReadsSound(path);
    ready = ready && (disc->pstInner = bd_open(path, NULL)) != NULL;
    if (!ready) {
        releaseDisc(disc);
        return false;
    }
    // Only what libaacs decrypts needs its units checked.
    const BLURAY_DISC_INFO *info = bd_get_disc_info(disc->pstInner);
    disc->bCheckUnits = info != NULL && info->aacs_detected;
    guardChooseSource(disc);
    return true;
}

// A disc libbluray opened but cannot decrypt would play scrambled bytes;
// without its disc information nobody can tell. A refused disc's protection
// is copied to *refused, to be kept once the disc is closed.
bool protectionHandled(const BLURAY_DISC_INFO *info, const char *path, BLURAY_DISC_INFO *refused)
{
    if (info == NULL) {
        return false;
    }
    char line[1024];
    const char *reason = guardProtectionRefusal(info, line, sizeof line);
    if (reason != NULL) {
        guardReportRefusal(path, reason);
        *refused = *info;
    }
    return reason == NULL;
}

BLURAY *openGuarded(BlurayGuardDisc *disc)
{
    BLURAY *bd = bd_init();
    // As bd_open: a disc that libbluray does not detect is not opened.
    if (bd != NULL && !bd_open_files(bd, disc, guardLayerOpenDir, guardLayerOpenFile)) {
        bd_close(bd);
        bd = NULL;
    }
    return bd;
}

} // namespace

extern "C" {

BLURAY *blurayOpenDisc(BlurayGuardDisc *disc, const char *path)
{
    memset(disc, 0, sizeof *disc);
    BLURAY *bd = NULL;
    QuietDiscLibrary quiet;
    bool unguarded = bd_init == NULL || bd_open_files == NULL;
    bool prepared = !unguarded && prepareDisc(disc, path, &unguarded);
    if (unguarded) {
        if (bd_init == NULL || bd_open_files == NULL) {
            PLAYER_REPORT("the disc library lacks bd_init/bd_open_files: discs are opened unchecked", 0);
        }
        bd = bd_open(path, NULL);
    } else if (prepared) {
        bd = openGuarded(disc);
    }
    BLURAY_DISC_INFO refused;
    bool refusedForProtection = false;
    if (bd != NULL && !protectionHandled(blurayDiscProtection(disc, bd), path, &refused)) {
        refusedForProtection = true;
        bd_close(bd);
        bd = NULL;
    }
    if (bd == NULL) {
        releaseDisc(disc);
    }
    if (refusedForProtection) {
        guardKeepRefusal(disc, &refused, false);
    }
    return bd;
}

void blurayCloseDisc(BlurayGuardDisc *disc, BLURAY *bd)
{
    if (bd != NULL) {
        bd_close(bd);
    }
    releaseDisc(disc);
}

const BLURAY_DISC_INFO *blurayRefusedProtection(const BlurayGuardDisc *disc)
{
    return disc != NULL && disc->bRefusedForProtection ? &disc->stRefusedProtection : NULL;
}

const BLURAY_DISC_INFO *blurayDiscProtection(const BlurayGuardDisc *disc, BLURAY *bd)
{
    if (disc == NULL || bd == NULL) {
        return NULL;
    }
    return bd_get_disc_info(disc->pstInner != NULL ? disc->pstInner : bd);
}

} // extern "C"
