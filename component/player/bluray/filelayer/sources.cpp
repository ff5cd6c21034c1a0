// SPDX-License-Identifier: LGPL-2.1-or-later
// A disc's files come from one source, chosen when the disc is prepared, as
// libbluray's own disc layer chooses between a folder and a UDF image once:
// a folder through the C library (beneath its root, non-blocking, regular
// files only), an encrypted folder likewise but its clips through the inner
// handle, which decrypts them, and an image through the inner handle's own
// UDF reader. Each source carries its pre-open check: what the inner
// handle's open will read, looked at by the source's own means, then the
// inner handle opened. Every source answers with a BD_FILE_H, read the same
// way after that.
#include "filelayer/sources.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "filelayer/checked_clip.h"
#include "filelayer/folder.h"
#include "filelayer/handles.h"
#include "filelayer/image.h"
#include "filelayer/inner.h"
#include "filelayer/inner_reads.h"
#include "filelayer/kinds.h"
#include "filelayer/read_ahead.h"
#include "filelayer/session.h"
#include "svr_common.h"

struct GuardSource {
    // The pre-open check, and the inner handle when the source needs one.
    bool (*prepare)(BLURAY_GUARD_DISC_S *disc, const char *path);
    // The file with its size and identity (0 device and inode: unknown);
    // NULL when absent (reason NULL) or refused.
    BD_FILE_H *(*openFile)(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason,
                           GUARD_FILE_ID_S *id);
    BD_DIR_H *(*openDir)(BLURAY_GUARD_DISC_S *disc, const char *relPath);
    bool needsInner;
    // Whether its clips take large reads: a decrypting file takes one
    // 6144-byte unit a call.
    bool bClipsReadAhead;
};

namespace {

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

BD_FILE_H *sized(BD_FILE_H *file, uint64_t *size)
{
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

// The inner handle's file, decrypted as libbluray alone would read it. Its
// identity is the image's, as it was when the disc was opened.
BD_FILE_H *innerFile(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason,
                     GUARD_FILE_ID_S *id)
{
    *reason = NULL;
    *id = disc->stDiscId;
    BD_FILE_H *file = sized(guardInnerFileDec(disc, relPath), size);
    // An encrypted disc's clip has each unit checked on its way.
    bool checked = file != NULL && disc->bCheckUnits && guardKindOf(relPath).eKind == GUARD_KIND_STREAM;
    return checked ? guardCheckedClipFile(file, relPath) : file;
}

// An encrypted folder's clip comes decrypted through the inner handle,
// which opens it through the layer (folderFile, beneath the root): the
// file checked is the file decrypted.
BD_FILE_H *encryptedFolderFile(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason,
                               GUARD_FILE_ID_S *id)
{
    if (guardKindOf(relPath).eKind != GUARD_KIND_STREAM) {
        return folderFile(disc, relPath, size, reason, id);
    }
    BD_FILE_H *file = innerFile(disc, relPath, size, reason, id);
    memset(id, 0, sizeof *id); // read in pieces, never shared
    return file;
}

BD_DIR_H *folderDir(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    return guardOpenFolderDir(disc, relPath);
}

BD_DIR_H *innerDir(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    return guardInnerDir(disc, relPath);
}

// What the walk sees of a folder: looked at beneath its root, never opened.
GUARD_FILE_TYPE_E folderLook(void *context, const char *relPath, uint64_t *size)
{
    return guardFolderLook(static_cast<BLURAY_GUARD_DISC_S *>(context), relPath, size);
}

bool folderList(void *context, const char *relDir, bool (*each)(void *walk, const char *name), void *walk)
{
    BD_DIR_H *dir = guardOpenFolderDir(static_cast<BLURAY_GUARD_DISC_S *>(context), relDir);
    if (dir == NULL) {
        return false;
    }
    BD_DIRENT entry;
    while (dir->read(dir, &entry) == 0) {
        if (strcmp(entry.d_name, ".") != 0 && strcmp(entry.d_name, "..") != 0 && !each(walk, entry.d_name)) {
            break;
        }
    }
    dir->close(dir);
    return true;
}

bool prepareFolder(BLURAY_GUARD_DISC_S *, const char *)
{
    return true;
}

// The inner handle is opened on the root as libbluray's own open takes it
// (the path without its closing '/'), so that the names it opens are the
// root's and the decryption libraries get the disc's path.
bool prepareEncryptedFolder(BLURAY_GUARD_DISC_S *disc, const char *)
{
    if (!guardOpenFolderRoot(disc)) {
        return false;
    }
    GUARD_LOOKER_S looker = {disc, folderLook, folderList, true};
    if (!guardInnerReadsSound(&looker)) {
        return false;
    }
    char path[sizeof disc->aszRoot];
    size_t length = strlen(disc->aszRoot);
    snprintf(path, sizeof path, "%.*s", (int)(length > 1 ? length - 1 : length), disc->aszRoot);
    return guardInnerOpen(disc, path, -1);
}

// The image is opened once; its files are looked at through that
// descriptor, and the inner handle reads the image through it too.
bool prepareImage(BLURAY_GUARD_DISC_S *disc, const char *path)
{
    int fd = guardOpenImage(path);
    if (fd < 0) {
        return false;
    }
    uint64_t size = 0;
    if (guardFileType(fd, &size) == GUARD_FILE_REGULAR && !guardFileIdentity(fd, &disc->stDiscId)) {
        memset(&disc->stDiscId, 0, sizeof disc->stDiscId);
    }
    bool opened = guardImageReadsSound(fd) && guardInnerOpen(disc, path, fd);
    close(fd);
    return opened;
}

// In the order of GUARD_SOURCE_E.
constexpr GuardSource kSources[] = {
    {prepareFolder, folderFile, folderDir, false, true},
    {prepareEncryptedFolder, encryptedFolderFile, folderDir, true, false},
    {prepareImage, innerFile, innerDir, true, true},
};
static_assert(sizeof kSources / sizeof kSources[0] == GUARD_SOURCE_IMAGE + 1, "a row per source");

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
BD_FILE_H *openBounded(BLURAY_GUARD_DISC_S *disc, const GuardSource &source, const char *relPath, uint64_t maxBytes,
                       uint64_t *size, const char **reason, GUARD_FILE_ID_S *id)
{
    *reason = NULL;
    memset(id, 0, sizeof *id);
    BD_FILE_H *file = source.openFile(disc, relPath, size, reason, id);
    if (file != NULL) {
        *reason = guardSizeRefusal(maxBytes, *size);
    }
    if (file != NULL && *reason != NULL) {
        file->close(file);
        file = NULL;
    }
    return file;
}

// An image's clips are read ahead unless the inner handle decrypts them
// (once libbluray found AACS or BD+).
bool readsAhead(const BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    if (!disc->pstSource->bClipsReadAhead || guardKindOf(relPath).eKind != GUARD_KIND_STREAM) {
        return false;
    }
    if (!disc->pstSource->needsInner) {
        return true;
    }
    const BLURAY_DISC_INFO *info = bd_get_disc_info(disc->pstInner);
    return info != NULL && !info->aacs_detected && !info->bdplus_detected;
}

} // namespace

bool guardSourceNeedsInner(GUARD_SOURCE_E source)
{
    return kSources[source].needsInner;
}

bool guardPrepareSource(BLURAY_GUARD_DISC_S *disc, GUARD_SOURCE_E source, const char *path)
{
    disc->pstSource = &kSources[source];
    return disc->pstSource->prepare(disc, path);
}

const uint8_t *guardReadWhole(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t maxBytes, uint64_t *size,
                              const char **reason, uint8_t **owned)
{
    *owned = NULL;
    GUARD_FILE_ID_S id;
    BD_FILE_H *file = openBounded(disc, *disc->pstSource, relPath, maxBytes, size, reason, &id);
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
    BD_FILE_H *file = openBounded(disc, *disc->pstSource, relPath, maxBytes, &size, reason, &id);
    if (file != NULL && readsAhead(disc, relPath)) {
        file = guardReadAhead(file);
    }
    return file;
}

BD_FILE_H *guardOpenStored(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t maxBytes, const char **reason)
{
    uint64_t size = 0;
    GUARD_FILE_ID_S id;
    return openBounded(disc, kSources[GUARD_SOURCE_FOLDER], relPath, maxBytes, &size, reason, &id);
}

BD_DIR_H *guardOpenDir(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    return disc->pstSource->openDir(disc, relPath);
}
