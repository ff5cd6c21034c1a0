/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A clip file read ahead: libbluray reads a clip in 6144-byte units, one
 * request each, which on a USB stick or a network share costs a round trip
 * per unit. This handle reads the file below it in large requests and
 * answers the unit reads from that buffer, with the same bytes, the same end
 * of file and the same errors as the file below would give. */
#ifndef BLURAY_GUARD_READ_AHEAD_H
#define BLURAY_GUARD_READ_AHEAD_H

#include <libbluray/filesystem.h>

/* The bytes one request below asks for: 32 units. */
#define GUARD_READ_AHEAD_BYTES (32 * 6144)

/* file read ahead, taken over; file itself when no handle can be had (it is
 * then read as it is). The buffer is allocated at the first read. */
BD_FILE_H *guardReadAhead(BD_FILE_H *file);

#endif /* BLURAY_GUARD_READ_AHEAD_H */
