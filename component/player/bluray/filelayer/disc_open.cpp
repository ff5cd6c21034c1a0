// SPDX-License-Identifier: LGPL-2.1-or-later
// A disc is opened with the plug-in as libbluray's file layer
// (bd_open_files), so that no file reaches libbluray's parsers unchecked: a
// folder's files are read with the C library, an image's through a second,
// inner libbluray handle that reads its UDF file system. An encrypted
// folder gets an inner handle too: libbluray hands the decryption libraries
// the disc's path only when it opens the path itself, so the inner handle,
// opened on the path as libbluray alone would open it, decrypts the clips
// and the checked handle reads them through it; every file the inner
// handle opens comes through the layer as well (inner). Without bd_init/
// bd_open_files (libbluray before 1.2) the disc is opened with bd_open as
// before, unguarded; so is an image or an encrypted folder without
// bd_open_file_dec, bd_open_dir and bd_register_file.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <fcntl.h>

#include "filelayer/disc_open.h"

#include "bdmv_places.h"
#include "filelayer/clip_verdicts.h"
#include "filelayer/sources.h"
#include "filelayer/folder.h"
#include "filelayer/inner.h"
#include "filelayer/lock.h"
#include "filelayer/callbacks.h"
#include "filelayer/protection.h"
#include "filelayer/report.h"
#include "filelayer/session.h"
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
// process's, and the host may open discs on several threads at once: the
// first quiet open saves it, the last one puts it back.
pthread_mutex_t gQuietLock = PTHREAD_MUTEX_INITIALIZER;
unsigned gQuietOpens = 0;
uint32_t gSavedMask = 0;

class QuietDiscLibrary {
public:
    QuietDiscLibrary() : m_active(!playerDiagnosticsOn() && bd_get_debug_mask != NULL && bd_set_debug_mask != NULL)
    {
        if (m_active) {
            ScopedLock lock(gQuietLock);
            if (gQuietOpens++ == 0) {
                gSavedMask = bd_get_debug_mask();
                bd_set_debug_mask(0);
            }
        }
    }
    ~QuietDiscLibrary()
    {
        if (m_active) {
            ScopedLock lock(gQuietLock);
            if (--gQuietOpens == 0) {
                bd_set_debug_mask(gSavedMask);
            }
        }
    }
    QuietDiscLibrary(const QuietDiscLibrary &) = delete;
    QuietDiscLibrary &operator=(const QuietDiscLibrary &) = delete;

private:
    bool m_active;
};

// The folder holding BDMV: the path itself, or its parent when the path is
// the BDMV folder.
bool setRoot(BLURAY_GUARD_DISC_S *disc, const char *path)
{
    size_t length = strlen(path);
    while (length > 1 && path[length - 1] == '/') {
        --length;
    }
    char bdmv[1100];
    int n = snprintf(bdmv, sizeof bdmv, "%.*s/" BDMV_DIR, (int)length, path);
    if (n <= 0 || (size_t)n >= sizeof bdmv) {
        return false;
    }
    bool namedBdmv =
        length >= 4 && memcmp(path + length - 4, BDMV_DIR, 4) == 0 && (length == 4 || path[length - 5] == '/');
    if (namedBdmv && guardPathType(bdmv) != GUARD_FILE_DIRECTORY) {
        length -= 4;
    }
    bool slash = length == 0 || path[length - 1] == '/';
    n = snprintf(disc->aszRoot, sizeof disc->aszRoot, "%.*s%s", (int)length, path, slash ? "" : "/");
    return n >= 0 && (size_t)n < sizeof disc->aszRoot;
}

// libbluray takes a disc as AACS-protected when this file is there (and
// only then looks for BD+ too).
bool folderEncrypted(BLURAY_GUARD_DISC_S *disc)
{
    uint64_t size = 0;
    return guardFolderLook(disc, BDMV_AACS_UNIT_KEY_FILE, &size) != GUARD_FILE_ABSENT;
}

void releaseDisc(BLURAY_GUARD_DISC_S *disc)
{
    guardInnerClose(disc);
    guardLetGoOfFolders(disc);
    guardCloseFolderRoot(disc);
    guardLeaveSession(disc->pstSession);
    guardReleaseClips(disc);
    memset(disc, 0, sizeof *disc);
}

// What the path names, looked at before anything is opened, decides the
// source once: a folder (encrypted or not), an image or device, or nothing
// libbluray could open without hanging. False when the disc cannot be
// opened; *unguarded when libbluray has to open it alone.
bool prepareDisc(BLURAY_GUARD_DISC_S *disc, const char *path, bool *unguarded)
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
    if (folder) {
        guardKeepFolders(disc);
    }
    GUARD_SOURCE_E source = !folder                 ? GUARD_SOURCE_IMAGE
                            : folderEncrypted(disc) ? GUARD_SOURCE_ENCRYPTED_FOLDER
                                                    : GUARD_SOURCE_FOLDER;
    if (guardSourceNeedsInner(source) && !guardInnerAvailable()) {
        *unguarded = true;
        return false;
    }
    if (!guardPrepareSource(disc, source, path)) {
        return false;
    }
    // Only what libaacs decrypts needs its units checked.
    const BLURAY_DISC_INFO *info = disc->pstInner != NULL ? bd_get_disc_info(disc->pstInner) : NULL;
    disc->bCheckUnits = info != NULL && info->aacs_detected;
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

// A folder's session is its root's, each file identified as it is opened;
// an image's is the image's as its source found it when it opened it. A
// disc device gets none: another disc may be in the drive under the same
// name. An open that is not to hold one is the session's guest.
void joinSession(BLURAY_GUARD_DISC_S *disc, bool hold)
{
    bool image = disc->stDiscId.u64Device != 0 || disc->stDiscId.u64Inode != 0;
    if (disc->aszRoot[0] == '\0' && !image) {
        return;
    }
    if (hold) {
        disc->pstSession = guardJoinSession(disc->aszRoot, &disc->stDiscId);
    } else {
        disc->bSessionGuest = 1;
    }
}

BLURAY *openGuarded(BLURAY_GUARD_DISC_S *disc)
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

BLURAY *blurayOpenDisc(BLURAY_GUARD_DISC_S *disc, const char *path)
{
    return blurayOpenDiscSharing(disc, path, true);
}

BLURAY *blurayOpenDiscSharing(BLURAY_GUARD_DISC_S *disc, const char *path, bool holdSession)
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
        joinSession(disc, holdSession);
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

void blurayKeepNoFolders(BLURAY_GUARD_DISC_S *disc)
{
    guardLetGoOfFolders(disc);
}

void blurayCloseDisc(BLURAY_GUARD_DISC_S *disc, BLURAY *bd)
{
    if (bd != NULL) {
        bd_close(bd);
    }
    releaseDisc(disc);
}

const BLURAY_DISC_INFO *blurayRefusedProtection(const BLURAY_GUARD_DISC_S *disc)
{
    return disc != NULL && disc->bRefusedForProtection ? &disc->stRefusedProtection : NULL;
}

const BLURAY_DISC_INFO *blurayDiscProtection(const BLURAY_GUARD_DISC_S *disc, BLURAY *bd)
{
    if (disc == NULL || bd == NULL) {
        return NULL;
    }
    return bd_get_disc_info(disc->pstInner != NULL ? disc->pstInner : bd);
}

} // extern "C"
