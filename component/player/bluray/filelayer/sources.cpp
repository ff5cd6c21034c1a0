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

#include "filelayer/checked_clip.h"
#include "filelayer/folder.h"
#include "filelayer/handles.h"
#include "filelayer/kinds.h"
#include "svr_common.h"

extern "C" {
// Present since libbluray 1.2; without them an image or an encrypted
// folder is opened unguarded.
struct bd_file_s *bd_open_file_dec(BLURAY *bd, const char *path) __attribute__((weak));
struct bd_dir_s *bd_open_dir(BLURAY *bd, const char *dir) __attribute__((weak));
}

struct GuardSource {
    // The file with its size; NULL when absent (reason NULL) or refused.
    BD_FILE_H *(*openFile)(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason);
    BD_DIR_H *(*openDir)(BLURAY_GUARD_DISC_S *disc, const char *relPath);
};

namespace {

BD_FILE_H *folderFile(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason)
{
    int fd = guardOpenRegular(disc, relPath, size, reason);
    if (fd < 0) {
        return NULL;
    }
    BD_FILE_H *file = guardDescriptorFile(fd);
    *reason = file == NULL ? "out of memory" : NULL;
    return file;
}

bool isClip(const char *relPath)
{
    return strncmp(relPath, "BDMV/STREAM/", 12) == 0;
}

// The inner handle's file, decrypted as libbluray alone would read it; an
// encrypted disc's clip with each unit checked on its way.
BD_FILE_H *innerFile(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason)
{
    *reason = NULL;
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
    return disc->bCheckUnits && isClip(relPath) ? guardCheckedClipFile(file, relPath) : file;
}

// An encrypted folder's clip must be a regular file of the folder (the
// inner handle's plain open would block on anything else); its bytes then
// come decrypted through the inner handle.
BD_FILE_H *encryptedFolderFile(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason)
{
    if (!isClip(relPath)) {
        return folderFile(disc, relPath, size, reason);
    }
    int fd = guardOpenRegular(disc, relPath, size, reason);
    if (fd < 0) {
        return NULL;
    }
    close(fd);
    BD_FILE_H *file = innerFile(disc, relPath, size, reason);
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

constexpr GuardSource kFolder = {folderFile, folderDir};
constexpr GuardSource kEncryptedFolder = {encryptedFolderFile, folderDir};
constexpr GuardSource kImage = {innerFile, innerDir};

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
                       const char **reason)
{
    *reason = NULL;
    BD_FILE_H *file = disc->pstSource->openFile(disc, relPath, size, reason);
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
    disc->pstSource = !folder ? &kImage : disc->pstInner != NULL ? &kEncryptedFolder : &kFolder;
}

bool guardInnerFilesAvailable()
{
    return bd_open_file_dec != NULL && bd_open_dir != NULL;
}

uint8_t *guardReadWhole(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t maxBytes, uint64_t *size,
                        const char **reason)
{
    BD_FILE_H *file = openBounded(disc, relPath, maxBytes, size, reason);
    if (file == NULL) {
        return NULL;
    }
    uint8_t *data = readAll(file, size, reason);
    file->close(file);
    return data;
}

BD_FILE_H *guardOpenPieces(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t maxBytes, const char **reason)
{
    uint64_t size = 0;
    return openBounded(disc, relPath, maxBytes, &size, reason);
}

BD_DIR_H *guardOpenDir(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    return disc->pstSource->openDir(disc, relPath);
}
