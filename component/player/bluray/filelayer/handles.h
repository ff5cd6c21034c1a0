/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The file and folder handles the layer gives libbluray: a checked file
 * served from memory, a file read from its descriptor, a folder listed with
 * the C library. Each takes over what it is given. */
#ifndef BLURAY_GUARD_HANDLES_H
#define BLURAY_GUARD_HANDLES_H

#include <dirent.h>
#include <stdint.h>

#include <libbluray/filesystem.h>

/* The operations of a file handle: one table per kind of file. */
typedef struct {
    void (*close)(BD_FILE_H *file);
    int64_t (*seek)(BD_FILE_H *file, int64_t offset, int32_t origin);
    int64_t (*tell)(BD_FILE_H *file);
    int (*eof)(BD_FILE_H *file);
    int64_t (*read)(BD_FILE_H *file, uint8_t *buf, int64_t size);
} GUARD_FILE_OPERATIONS_S;

/* Sets handle up as a read-only file of that kind over internal; handle. */
BD_FILE_H *guardSetUpFile(BD_FILE_H *handle, void *internal, const GUARD_FILE_OPERATIONS_S *operations);

/* NULL when out of memory; what was given is then released. */
BD_FILE_H *guardMemoryFile(uint8_t *data, uint64_t size);
/* The same over bytes that stay the caller's and outlive the handle (a
 * session's copy); NULL when out of memory. */
BD_FILE_H *guardBorrowedMemoryFile(const uint8_t *data, uint64_t size);
BD_FILE_H *guardDescriptorFile(int fd);
BD_DIR_H *guardFolderDir(DIR *dir);

#endif /* BLURAY_GUARD_HANDLES_H */
