// SPDX-License-Identifier: LGPL-2.1-or-later
// A disc's files come from one source, chosen when the disc is prepared, as
// libbluray's own disc layer chooses between a folder and a UDF image once:
// a folder through the C library (non-blocking, regular files only), an
// encrypted folder likewise but its clips through the inner handle, which
// decrypts them, and an image through the inner handle's own UDF reader.
// Every source answers with a BD_FILE_H, read the same way after that.
#include "filelayer/sources.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "filelayer/folder.h"
#include "filelayer/handles.h"
#include "filelayer/kinds.h"
#include "filelayer/read_ahead.h"
#include "filelayer/session.h"
#include "svr_common.h"

extern "C" {
// Present since libbluray 1.2; without them an image or an encrypted
// folder is opened unguarded.
struct bd_file_s *bd_open_file_dec(BLURAY *bd, const char *path) __attribute__((weak));
struct bd_dir_s *bd_open_dir(BLURAY *bd, const char *dir) __attribute__((weak));
}

struct GuardSource {
    // The file with its size and identity (0 device and inode: unknown);
    // NULL when absent (reason NULL) or refused.
    BD_FILE_H *(*openFile)(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason,
                           GUARD_FILE_ID_S *id);
    BD_DIR_H *(*openDir)(BLURAY_GUARD_DISC_S *disc, const char *relPath);
    // Whether its clips take large reads: a decrypting file takes one
    // 6144-byte unit a call.
    bool bClipsReadAhead;
};

namespace {

bool isClip(const char *relPath)
{
    return strncmp(relPath, "BDMV/STREAM/", 12) == 0;
}

BD_FILE_H *folderFile(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason,
                      GUARD_FILE_ID_S *id)
{
    int fd = guardOpenRegular(disc, relPath, size, reason);
    if (fd < 0) {
        return NULL;
    }
    if (!guardFileIdentity(fd, id)) {
        memset(id, 0, sizeof *id);
    }
    BD_FILE_H *file = guardDescriptorFile(fd);
    *reason = file == NULL ? "out of memory" : NULL;
    return file;
}

// The inner handle's file, decrypted as libbluray alone would read it. Its
// identity is the image's, as it was when the disc was opened.
BD_FILE_H *innerFile(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason,
                     GUARD_FILE_ID_S *id)
{
    *reason = NULL;
    *id = disc->stDiscId;
    BD_FILE_H *file = bd_open_file_dec(disc->pstInner, relPath);
    if (file == NULL) {
        return NULL;
    }
    int64_t end = file->seek(file, 0, SEEK_END);
    if (end < 0 || file->seek(file, 0, SEEK_SET) != 0) {
        file->close(file);
        return NULL;
    }
    *size = (uint64_t)end;
    return file;
}

// An encrypted folder's clip must be a regular file of the folder (the
// inner handle's plain open would block on anything else); its bytes then
// come decrypted through the inner handle.
BD_FILE_H *encryptedFolderFile(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason,
                               GUARD_FILE_ID_S *id)
{
    if (!isClip(relPath)) {
        return folderFile(disc, relPath, size, reason, id);
    }
    int fd = guardOpenRegular(disc, relPath, size, reason);
    if (fd < 0) {
        return NULL;
    }
    close(fd);
    BD_FILE_H *file = innerFile(disc, relPath, size, reason, id);
    memset(id, 0, sizeof *id); // read in pieces, never shared
    *reason = file == NULL ? "cannot be opened for decryption" : NULL;
    return file;
}

BD_DIR_H *folderDir(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    return guardOpenFolderDir(disc, relPath);
}

BD_DIR_H *innerDir(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    return bd_open_dir(disc->pstInner, relPath);
}

constexpr GuardSource kFolder = {folderFile, folderDir, true};
constexpr GuardSource kEncryptedFolder = {encryptedFolderFile, folderDir, false};
constexpr GuardSource kImage = {innerFile, innerDir, true};
constexpr GuardSource kEncryptedImage = {innerFile, innerDir, false};

// The inner handle decrypts what it reads once libbluray found AACS or BD+.
bool innerDecrypts(const BLURAY_GUARD_DISC_S *disc)
{
    const BLURAY_DISC_INFO *info = bd_get_disc_info(disc->pstInner);
    return info == NULL || info->aacs_detected || info->bdplus_detected;
}

// Reads the file's size bytes into a new block; the count read in *size.
uint8_t *readAll(BD_FILE_H *file, uint64_t *size, const char **reason)
{
    uint8_t *data = static_cast<uint8_t *>(PLAYER_MALLOCZ((QO_U32)(*size + 1)));
    if (data == NULL) {
        *reason = "out of memory";
        return NULL;
    }
    uint64_t got = 0;
    while (got < *size) {
        int64_t n = file->read(file, data + got, (int64_t)(*size - got));
        if (n <= 0) {
            break;
        }
        got += (uint64_t)n;
    }
    *size = got;
    return data;
}

// A file past maxBytes is refused before a byte of it is read.
BD_FILE_H *openBounded(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t maxBytes, uint64_t *size,
                       const char **reason, GUARD_FILE_ID_S *id)
{
    *reason = NULL;
    memset(id, 0, sizeof *id);
    BD_FILE_H *file = disc->pstSource->openFile(disc, relPath, size, reason, id);
    if (file != NULL) {
        *reason = guardSizeRefusal(maxBytes, *size);
    }
    if (file != NULL && *reason != NULL) {
        file->close(file);
        file = NULL;
    }
    return file;
}

} // namespace

void guardChooseSource(BLURAY_GUARD_DISC_S *disc)
{
    bool folder = disc->aszRoot[0] != '\0';
    if (!folder) {
        disc->pstSource = innerDecrypts(disc) ? &kEncryptedImage : &kImage;
    } else {
        disc->pstSource = disc->pstInner != NULL ? &kEncryptedFolder : &kFolder;
    }
}

bool guardInnerFilesAvailable()
{
    return bd_open_file_dec != NULL && bd_open_dir != NULL;
}

const uint8_t *guardReadWhole(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t maxBytes, uint64_t *size,
                              const char **reason, uint8_t **owned)
{
    *owned = NULL;
    GUARD_FILE_ID_S id;
    BD_FILE_H *file = openBounded(disc, relPath, maxBytes, size, reason, &id);
    if (file == NULL) {
        return NULL;
    }
    // The session read this very file already: its bytes are taken, not read again.
    bool identified = id.u64Device != 0 || id.u64Inode != 0;
    const uint8_t *copy = identified ? guardSessionCopy(disc->pstSession, relPath, &id, size) : NULL;
    if (copy == NULL && identified && disc->bSessionGuest) {
        copy = *owned = guardSessionDuplicate(disc->aszRoot, &disc->stDiscId, relPath, &id, size);
    }
    if (copy != NULL) {
        file->close(file);
        return copy;
    }
    uint8_t *data = readAll(file, size, reason);
    file->close(file);
    bool whole = data != NULL && *size == id.u64Size;
    if (data != NULL && !(identified && whole && guardSessionKeep(disc->pstSession, relPath, &id, data, *size))) {
        *owned = data;
    }
    return data;
}

BD_FILE_H *guardOpenPieces(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t maxBytes, const char **reason)
{
    uint64_t size = 0;
    GUARD_FILE_ID_S id;
    BD_FILE_H *file = openBounded(disc, relPath, maxBytes, &size, reason, &id);
    if (file != NULL && disc->pstSource->bClipsReadAhead && isClip(relPath)) {
        file = guardReadAhead(file);
    }
    return file;
}

BD_DIR_H *guardOpenDir(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    return disc->pstSource->openDir(disc, relPath);
}
