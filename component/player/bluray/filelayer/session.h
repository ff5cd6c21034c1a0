/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The navigation files a session has read, shared by every open of the same
 * disc while one of them is open. A playback opens its disc twice (the byte
 * source's handle and the catalogue's short-lived one) and libbluray reads
 * each playlist and clip information several times per open; on a slow
 * medium each read is a round trip. A session keeps the bytes of each file
 * with the identity its descriptor had (device, inode, size, modification
 * and change time), and a later open of a file with the same identity takes
 * those bytes instead of reading them again. Every open still checks what
 * it serves: sharing saves the reads, never a check. */
#ifndef BLURAY_GUARD_SESSION_H
#define BLURAY_GUARD_SESSION_H

#include <stdint.h>

#include "filelayer/stat.h"

struct GuardSession;

/* Joins the session of the disc named by key and keyIdentity (a folder's
 * root with no identity, or an image's identity with no root), starting one
 * when no open of that disc holds one. NULL when out of memory: nothing is
 * then shared. The joined open must leave it. */
struct GuardSession *guardJoinSession(const char *key, const GUARD_FILE_ID_S *keyIdentity);
/* Leaves it; the last to leave frees it with every copy. NULL is ignored. */
void guardLeaveSession(struct GuardSession *session);

/* The bytes of relPath kept for a file of identity id, NULL when none; they
 * stay valid while the caller's open holds the session. */
const uint8_t *guardSessionCopy(struct GuardSession *session, const char *relPath, const GUARD_FILE_ID_S *id,
                                uint64_t *size);
/* For an open that holds no session (its record may be released without
 * the layer's close): a copy of its own (PLAYER_MALLOCZ, the caller frees
 * it) of the bytes of relPath for identity id that the session another open
 * of the same disc holds has kept; NULL when there is none. */
uint8_t *guardSessionDuplicate(const char *key, const GUARD_FILE_ID_S *keyIdentity, const char *relPath,
                               const GUARD_FILE_ID_S *id, uint64_t *size);
/* Keeps data (size bytes, a PLAYER_MALLOCZ block) as the bytes of relPath
 * for identity id and answers true: the block is then the session's. False
 * when it is not kept (no session, out of memory, the session's bound
 * reached): the block stays the caller's. */
bool guardSessionKeep(struct GuardSession *session, const char *relPath, const GUARD_FILE_ID_S *id, uint8_t *data,
                      uint64_t size);

#endif /* BLURAY_GUARD_SESSION_H */
