/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* What a descriptor is, asked of the C library in a way that every C
 * library of the platform answers. */
#ifndef BLURAY_GUARD_STAT_H
#define BLURAY_GUARD_STAT_H

#include <stdint.h>

typedef enum {
    GUARD_FILE_REGULAR,
    GUARD_FILE_DIRECTORY,
    GUARD_FILE_BLOCK_DEVICE,
    GUARD_FILE_LINK,  /* a symbolic link, looked at without following it */
    GUARD_FILE_OTHER, /* FIFO, character device, socket, or unknown */
    GUARD_FILE_ABSENT,
} GUARD_FILE_TYPE_E;

/* The type and size of the open file fd; GUARD_FILE_OTHER when unknown. */
GUARD_FILE_TYPE_E guardFileType(int fd, uint64_t *size);
/* What name in the folder dirFd is, looked at without opening it and
 * without following a link; GUARD_FILE_ABSENT when there is none. With
 * identity, its device and inode, to tell it from what is opened later. */
GUARD_FILE_TYPE_E guardLookAt(int dirFd, const char *name, uint64_t *size, uint64_t identity[2]);
/* Whether the open file fd is the one identity names. */
bool guardSameFile(int fd, const uint64_t identity[2]);
/* Whether path names (following links) the open file fd. */
bool guardPathIs(const char *path, int fd);
/* What path names, following links, without opening it. */
GUARD_FILE_TYPE_E guardPathType(const char *path);

/* Which file a descriptor reads, and in which state: a file with the same
 * identity is the same file with the same bytes (a file rewritten in place
 * gets a new modification and change time, one renamed into its place
 * another inode and change time). */
typedef struct {
    uint64_t u64Device;
    uint64_t u64Inode;
    uint64_t u64Size;
    int64_t as64Modified[2]; /* seconds, nanoseconds */
    int64_t as64Changed[2];
} GUARD_FILE_ID_S;

/* The identity of the open file fd; false when it cannot be had. */
bool guardFileIdentity(int fd, GUARD_FILE_ID_S *id);

#endif /* BLURAY_GUARD_STAT_H */
