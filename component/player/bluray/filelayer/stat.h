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
    GUARD_FILE_OTHER, /* FIFO, character device, socket, or unknown */
    GUARD_FILE_ABSENT,
} GUARD_FILE_TYPE_E;

/* The type and size of the open file fd; GUARD_FILE_OTHER when unknown. */
GUARD_FILE_TYPE_E guardFileType(int fd, uint64_t *size);

#endif /* BLURAY_GUARD_STAT_H */
