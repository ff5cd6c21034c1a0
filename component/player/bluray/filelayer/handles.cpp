// SPDX-License-Identifier: LGPL-2.1-or-later
// libbluray reads every file through a BD_FILE_H and lists folders through
// a BD_DIR_H; these are the layer's three kinds of them.
#include "filelayer/handles.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "svr_common.h"

namespace {

struct MemoryFile {
    BD_FILE_H handle;
    const uint8_t *data;
    uint8_t *owned; // data, when the handle frees it; NULL for a session's copy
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

int64_t writeNothing(BD_FILE_H *, const uint8_t *, int64_t)
{
    return -1;
}

void memoryClose(BD_FILE_H *file)
{
    MemoryFile *m = reinterpret_cast<MemoryFile *>(file);
    free(m->owned);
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

constexpr GUARD_FILE_OPERATIONS_S kMemoryFile = {memoryClose, memorySeek, memoryTell, memoryEof, memoryRead};
constexpr GUARD_FILE_OPERATIONS_S kDescriptorFile = {descriptorClose, descriptorSeek, descriptorTell, descriptorEof,
                                                     descriptorRead};

} // namespace

BD_FILE_H *guardSetUpFile(BD_FILE_H *handle, void *internal, const GUARD_FILE_OPERATIONS_S *operations)
{
    handle->internal = internal;
    handle->close = operations->close;
    handle->seek = operations->seek;
    handle->tell = operations->tell;
    handle->eof = operations->eof;
    handle->read = operations->read;
    handle->write = writeNothing;
    return handle;
}

BD_FILE_H *guardMemoryFile(uint8_t *data, uint64_t size)
{
    BD_FILE_H *file = guardBorrowedMemoryFile(data, size);
    if (file == NULL) {
        free(data);
        return NULL;
    }
    static_cast<MemoryFile *>(file->internal)->owned = data;
    return file;
}

BD_FILE_H *guardBorrowedMemoryFile(const uint8_t *data, uint64_t size)
{
    MemoryFile *m = static_cast<MemoryFile *>(PLAYER_MALLOCZ(sizeof(MemoryFile)));
    if (m == NULL) {
        return NULL;
    }
    m->data = data;
    m->size = size;
    return guardSetUpFile(&m->handle, m, &kMemoryFile);
}

BD_FILE_H *guardDescriptorFile(int fd)
{
    DescriptorFile *d = static_cast<DescriptorFile *>(PLAYER_MALLOCZ(sizeof(DescriptorFile)));
    if (d == NULL) {
        close(fd);
        return NULL;
    }
    d->fd = fd;
    return guardSetUpFile(&d->handle, d, &kDescriptorFile);
}

BD_DIR_H *guardFolderDir(DIR *dir)
{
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
