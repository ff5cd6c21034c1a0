// Where the layer's files come from: a folder through the C library
// (non-blocking open, regular files only, bounded), an image through the
// inner handle's own UDF reader, and an encrypted folder's clips through the
// inner handle, which decrypts them. And the two kinds of handle that
// libbluray reads: a checked file from memory, any other from its
// descriptor.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "bluray_guard_disc.h"
#include "bluray_guard_kinds.h"
#include "bluray_guard_stat.h"
#include "svr_common.h"

extern "C" {
// Present since libbluray 1.2; without them an image is opened unguarded.
struct bd_file_s *bd_open_file_dec(BLURAY *bd, const char *path) __attribute__((weak));
struct bd_dir_s *bd_open_dir(BLURAY *bd, const char *dir) __attribute__((weak));
}

namespace {

struct MemoryFile {
    BD_FILE_H handle;
    uint8_t *data;
    uint64_t size;
    uint64_t position;
};

struct DescriptorFile {
    BD_FILE_H handle;
    int fd;
};

struct FolderDir {
    BD_DIR_H handle;
    DIR *dir;
};

// The 64-bit calls: clips of 2 GiB and more, large inode numbers.
int openLarge(const char *path)
{
    return open64(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int64_t writeNothing(BD_FILE_H *, const uint8_t *, int64_t)
{
    return -1;
}

void memoryClose(BD_FILE_H *file)
{
    MemoryFile *m = reinterpret_cast<MemoryFile *>(file);
    free(m->data);
    free(m);
}

int64_t memorySeek(BD_FILE_H *file, int64_t offset, int32_t origin)
{
    MemoryFile *m = reinterpret_cast<MemoryFile *>(file);
    int64_t base = origin == SEEK_CUR ? (int64_t)m->position : origin == SEEK_END ? (int64_t)m->size : 0;
    int64_t target = base + offset;
    if (target < 0 || target > (int64_t)m->size) {
        return -1;
    }
    m->position = (uint64_t)target;
    return target;
}

int64_t memoryTell(BD_FILE_H *file)
{
    return (int64_t) reinterpret_cast<MemoryFile *>(file)->position;
}

int memoryEof(BD_FILE_H *file)
{
    MemoryFile *m = reinterpret_cast<MemoryFile *>(file);
    return m->position >= m->size;
}

int64_t memoryRead(BD_FILE_H *file, uint8_t *buf, int64_t size)
{
    MemoryFile *m = reinterpret_cast<MemoryFile *>(file);
    if (size < 0) {
        return -1;
    }
    uint64_t left = m->size - m->position;
    uint64_t count = (uint64_t)size < left ? (uint64_t)size : left;
    memcpy(buf, m->data + m->position, count);
    m->position += count;
    return (int64_t)count;
}

void descriptorClose(BD_FILE_H *file)
{
    DescriptorFile *d = reinterpret_cast<DescriptorFile *>(file);
    close(d->fd);
    free(d);
}

int64_t descriptorSeek(BD_FILE_H *file, int64_t offset, int32_t origin)
{
    return (int64_t)lseek64(reinterpret_cast<DescriptorFile *>(file)->fd, (off64_t)offset, origin);
}

int64_t descriptorTell(BD_FILE_H *file)
{
    return (int64_t)lseek64(reinterpret_cast<DescriptorFile *>(file)->fd, 0, SEEK_CUR);
}

int descriptorEof(BD_FILE_H *)
{
    return 0;
}

int64_t descriptorRead(BD_FILE_H *file, uint8_t *buf, int64_t size)
{
    int fd = reinterpret_cast<DescriptorFile *>(file)->fd;
    if (size < 0) {
        return -1;
    }
    int64_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, buf + got, (size_t)(size - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return got > 0 ? got : (int64_t)n;
        }
        got += n;
    }
    return got;
}

void folderDirClose(BD_DIR_H *dir)
{
    FolderDir *f = reinterpret_cast<FolderDir *>(dir);
    closedir(f->dir);
    free(f);
}

int folderDirRead(BD_DIR_H *dir, BD_DIRENT *entry)
{
    errno = 0;
    struct dirent64 *e = readdir64(reinterpret_cast<FolderDir *>(dir)->dir);
    if (e == NULL) {
        return errno != 0 ? -1 : 1;
    }
    strncpy(entry->d_name, e->d_name, sizeof entry->d_name - 1);
    entry->d_name[sizeof entry->d_name - 1] = '\0';
    return 0;
}

// The folder's path of a file; false when it does not fit.
bool folderPath(const BlurayGuardDisc *disc, const char *relPath, char *out, size_t capacity)
{
    int n = snprintf(out, capacity, "%s%s", disc->aszRoot, relPath);
    return n > 0 && (size_t)n < capacity;
}

// Opens a folder's file without blocking (a FIFO or a device would hang a
// plain open) and only when it is a regular file. -1 when absent (reason
// NULL) or refused.
int openRegular(const BlurayGuardDisc *disc, const char *relPath, uint64_t *size, const char **reason)
{
    char path[2048];
    if (!folderPath(disc, relPath, path, sizeof path)) {
        *reason = "path too long";
        return -1;
    }
    int fd = openLarge(path);
    if (fd < 0) {
        *reason = errno == ENOENT || errno == ENOTDIR ? NULL
                  : errno == ELOOP                    ? "symbolic link loop"
                                                      : "cannot be opened";
        return -1;
    }
    if (guardFileType(fd, size) != GUARD_FILE_REGULAR) {
        close(fd);
        *reason = "not a regular file";
        return -1;
    }
    return fd; // non-blocking changes nothing for a regular file
}

} // namespace

GUARD_FILE_TYPE_E guardPathType(const char *path)
{
    int fd = openLarge(path);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? GUARD_FILE_ABSENT : GUARD_FILE_OTHER;
    }
    uint64_t size = 0;
    GUARD_FILE_TYPE_E type = guardFileType(fd, &size);
    close(fd);
    return type;
}

namespace {

bool tooLarge(uint64_t size, uint64_t maxBytes, const char **reason)
{
    const char *refusal = guardSizeRefusal(GUARD_KIND_RULE_S{GUARD_KIND_STREAM, maxBytes}, size);
    if (refusal != NULL) {
        *reason = refusal;
    }
    return refusal != NULL;
}

// Reads up to size bytes into a new block; the count read in *size.
uint8_t *readAll(BD_FILE_H *file, int fd, uint64_t *size, const char **reason)
{
    uint8_t *data = static_cast<uint8_t *>(PLAYER_MALLOCZ((QO_U32)(*size + 1)));
    if (data == NULL) {
        *reason = "out of memory";
        return NULL;
    }
    uint64_t got = 0;
    while (got < *size) {
        int64_t n;
        if (file != NULL) {
            n = file->read(file, data + got, (int64_t)(*size - got));
        } else {
            n = read(fd, data + got, (size_t)(*size - got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
        }
        if (n <= 0) {
            break;
        }
        got += (uint64_t)n;
    }
    *size = got;
    return data;
}

// The inner handle's file, decrypted as libbluray alone would read it, with
// its size.
BD_FILE_H *innerFile(BlurayGuardDisc *disc, const char *relPath, uint64_t *size)
{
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

bool isImage(const BlurayGuardDisc *disc)
{
    return disc->aszRoot[0] == '\0';
}

// An encrypted folder's clip: the folder must hold a regular file there
// (the inner handle's plain open would block on anything else), whose
// bytes then come decrypted through the inner handle.
BD_FILE_H *decryptedClip(BlurayGuardDisc *disc, const char *relPath, const char **reason)
{
    uint64_t size = 0;
    int fd = openRegular(disc, relPath, &size, reason);
    if (fd < 0) {
        return NULL;
    }
    close(fd);
    BD_FILE_H *file = innerFile(disc, relPath, &size);
    *reason = file == NULL ? "cannot be opened for decryption" : NULL;
    return file;
}

bool isClip(const char *relPath)
{
    return strncmp(relPath, "BDMV/STREAM/", 12) == 0;
}

} // namespace

uint8_t *guardReadWhole(BlurayGuardDisc *disc, const char *relPath, uint64_t maxBytes, uint64_t *size,
                        const char **reason)
{
    *reason = NULL;
    uint8_t *data = NULL;
    if (isImage(disc)) {
        BD_FILE_H *file = innerFile(disc, relPath, size);
        if (file != NULL) {
            if (!tooLarge(*size, maxBytes, reason)) {
                data = readAll(file, -1, size, reason);
            }
            file->close(file);
        }
        return data;
    }
    int fd = openRegular(disc, relPath, size, reason);
    if (fd >= 0) {
        if (!tooLarge(*size, maxBytes, reason)) {
            data = readAll(NULL, fd, size, reason);
        }
        close(fd);
    }
    return data;
}

BD_FILE_H *guardOpenPieces(BlurayGuardDisc *disc, const char *relPath, uint64_t maxBytes, const char **reason)
{
    *reason = NULL;
    uint64_t size = 0;
    if (isImage(disc)) {
        BD_FILE_H *file = innerFile(disc, relPath, &size);
        if (file != NULL && tooLarge(size, maxBytes, reason)) {
            file->close(file);
            file = NULL;
        }
        return file;
    }
    if (disc->pstInner != NULL && isClip(relPath)) {
        return decryptedClip(disc, relPath, reason);
    }
    int fd = openRegular(disc, relPath, &size, reason);
    if (fd < 0) {
        return NULL;
    }
    DescriptorFile *d = NULL;
    if (!tooLarge(size, maxBytes, reason)) {
        d = static_cast<DescriptorFile *>(PLAYER_MALLOCZ(sizeof(DescriptorFile)));
        *reason = d == NULL ? "out of memory" : NULL;
    }
    if (d == NULL) {
        close(fd);
        return NULL;
    }
    d->fd = fd;
    d->handle.internal = d;
    d->handle.close = descriptorClose;
    d->handle.seek = descriptorSeek;
    d->handle.tell = descriptorTell;
    d->handle.eof = descriptorEof;
    d->handle.read = descriptorRead;
    d->handle.write = writeNothing;
    return &d->handle;
}

BD_FILE_H *guardMemoryFile(uint8_t *data, uint64_t size)
{
    MemoryFile *m = static_cast<MemoryFile *>(PLAYER_MALLOCZ(sizeof(MemoryFile)));
    if (m == NULL) {
        free(data);
        return NULL;
    }
    m->data = data;
    m->size = size;
    m->handle.internal = m;
    m->handle.close = memoryClose;
    m->handle.seek = memorySeek;
    m->handle.tell = memoryTell;
    m->handle.eof = memoryEof;
    m->handle.read = memoryRead;
    m->handle.write = writeNothing;
    return &m->handle;
}

BD_DIR_H *guardOpenDir(BlurayGuardDisc *disc, const char *relPath)
{
    if (isImage(disc)) {
        return bd_open_dir(disc->pstInner, relPath);
    }
    char path[2048];
    if (!folderPath(disc, relPath, path, sizeof path)) {
        return NULL;
    }
    // opendir refuses anything but a directory without blocking on it.
    DIR *dir = opendir(path);
    if (dir == NULL) {
        return NULL;
    }
    FolderDir *f = static_cast<FolderDir *>(PLAYER_MALLOCZ(sizeof(FolderDir)));
    if (f == NULL) {
        closedir(dir);
        return NULL;
    }
    f->dir = dir;
    f->handle.internal = f;
    f->handle.close = folderDirClose;
    f->handle.read = folderDirRead;
    return &f->handle;
}

namespace {

// One entry of a folder the decryption libraries read: a regular file
// within its kind's bound, or a folder of such files (folders below depth
// are not read by them and not looked into).
bool entrySound(BlurayGuardDisc *disc, const char *relPath, int depth)
{
    char path[2048];
    if (!folderPath(disc, relPath, path, sizeof path)) {
        return true; // a name no decryption library asks for
    }
    if (guardPathType(path) == GUARD_FILE_DIRECTORY) {
        return depth == 0 || guardFolderTreeSound(disc, relPath, depth - 1);
    }
    uint64_t size = 0;
    const char *reason = NULL;
    int fd = openRegular(disc, relPath, &size, &reason);
    if (fd >= 0) {
        close(fd);
        tooLarge(size, guardKindOf(relPath).u64MaxBytes, &reason);
    }
    if (reason != NULL) {
        guardReportRefusal(relPath, reason);
        return false;
    }
    return true;
}

} // namespace

bool guardFolderFileSound(BlurayGuardDisc *disc, const char *relPath)
{
    return entrySound(disc, relPath, 0);
}

bool guardFolderTreeSound(BlurayGuardDisc *disc, const char *relDir, int depth)
{
    char path[2048];
    DIR *dir = folderPath(disc, relDir, path, sizeof path) ? opendir(path) : NULL;
    if (dir == NULL) {
        return true; // nothing there to read
    }
    bool sound = true;
    struct dirent64 *e;
    while (sound && (e = readdir64(dir)) != NULL) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        char relPath[1024];
        int n = snprintf(relPath, sizeof relPath, "%s/%s", relDir, e->d_name);
        sound = n <= 0 || (size_t)n >= sizeof relPath || entrySound(disc, relPath, depth);
    }
    closedir(dir);
    return sound;
}

bool guardImageLayerAvailable()
{
    return bd_open_file_dec != NULL && bd_open_dir != NULL;
}
