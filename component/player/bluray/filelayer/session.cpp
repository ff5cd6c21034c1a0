// SPDX-License-Identifier: LGPL-2.1-or-later
// Sessions: the navigation files read on one disc, shared by the opens of
// that disc while one of them is open. The byte source's handle and the
// demuxer's disc never see each other (the demuxer reaches the byte source
// only through the host's protocol table), so what they share is found by
// the disc: the list of sessions is the one piece of state the file layer
// keeps beyond a disc record, guarded by a lock since hosts may open discs
// from several threads. A session lives from the first open of its disc to
// the close of the last; its copies are never changed, only added, so a copy
// handed out stays as it is while its open holds the session.
#include "filelayer/session.h"

#include <stdlib.h>
#include <string.h>

#include "filelayer/lock.h"
#include "svr_common.h"

namespace {

// What a session keeps at most, for as long as the byte source plays:
// above the navigation files of a real disc (a few hundred playlists of a
// few KiB, clip information of some tens of KiB), and all that a hostile
// disc of many large files can cost. Files past it are read each time.
constexpr uint64_t kMostKeptBytes = 1024 * 1024;
constexpr uint32_t kBuckets = 256; // a power of two

struct Copy {
    Copy *next;
    char aszPath[48]; // checked kinds' paths are short; longer ones are not kept
    GUARD_FILE_ID_S stId;
    uint64_t u64Size;
    uint8_t *pu8Data;
};

} // namespace

struct GuardSession {
    GuardSession *next;
    uint32_t u32Opens;
    char aszKey[1040];
    GUARD_FILE_ID_S stKeyId;
    uint64_t u64KeptBytes;
    Copy *apstBuckets[kBuckets];
};

namespace {

GuardSession *gSessions = NULL;
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;

uint32_t bucketOf(const char *path)
{
    uint32_t hash = 2166136261u;
    for (; *path != '\0'; ++path) {
        hash = (hash ^ (uint8_t)*path) * 16777619u;
    }
    return hash & (kBuckets - 1);
}

bool sameIdentity(const GUARD_FILE_ID_S *a, const GUARD_FILE_ID_S *b)
{
    return memcmp(a, b, sizeof *a) == 0;
}

// With the lock held.
GuardSession *findSession(const char *key, const GUARD_FILE_ID_S *keyIdentity)
{
    for (GuardSession *s = gSessions; s != NULL; s = s->next) {
        if (strcmp(s->aszKey, key) == 0 && sameIdentity(&s->stKeyId, keyIdentity)) {
            return s;
        }
    }
    return NULL;
}

// With the lock held.
const Copy *findCopy(const GuardSession *session, const char *relPath, const GUARD_FILE_ID_S *id)
{
    for (const Copy *c = session->apstBuckets[bucketOf(relPath)]; c != NULL; c = c->next) {
        if (strcmp(c->aszPath, relPath) == 0 && sameIdentity(&c->stId, id)) {
            return c;
        }
    }
    return NULL;
}

void freeSession(GuardSession *session)
{
    for (Copy *bucket : session->apstBuckets) {
        while (bucket != NULL) {
            Copy *next = bucket->next;
            free(bucket->pu8Data);
            free(bucket);
            bucket = next;
        }
    }
    free(session);
}

} // namespace

GuardSession *guardJoinSession(const char *key, const GUARD_FILE_ID_S *keyIdentity)
{
    size_t length = strlen(key);
    if (length >= sizeof(((GuardSession *)0)->aszKey)) {
        return NULL;
    }
    ScopedLock lock(gLock);
    GuardSession *known = findSession(key, keyIdentity);
    if (known != NULL) {
        ++known->u32Opens;
        return known;
    }
    GuardSession *session = static_cast<GuardSession *>(PLAYER_MALLOCZ(sizeof(GuardSession)));
    if (session == NULL) {
        return NULL;
    }
    memcpy(session->aszKey, key, length + 1);
    session->stKeyId = *keyIdentity;
    session->u32Opens = 1;
    session->next = gSessions;
    gSessions = session;
    return session;
}

void guardLeaveSession(GuardSession *session)
{
    if (session == NULL) {
        return;
    }
    {
        ScopedLock lock(gLock);
        if (--session->u32Opens > 0) {
            return;
        }
        for (GuardSession **at = &gSessions; *at != NULL; at = &(*at)->next) {
            if (*at == session) {
                *at = session->next;
                break;
            }
        }
    }
    freeSession(session);
}

const uint8_t *guardSessionCopy(GuardSession *session, const char *relPath, const GUARD_FILE_ID_S *id, uint64_t *size)
{
    if (session == NULL) {
        return NULL;
    }
    ScopedLock lock(gLock);
    const Copy *copy = findCopy(session, relPath, id);
    if (copy == NULL) {
        return NULL;
    }
    *size = copy->u64Size;
    return copy->pu8Data;
}

uint8_t *guardSessionDuplicate(const char *key, const GUARD_FILE_ID_S *keyIdentity, const char *relPath,
                               const GUARD_FILE_ID_S *id, uint64_t *size)
{
    // Copied under the lock: the open that holds the session may close it
    // on another thread right after.
    ScopedLock lock(gLock);
    const GuardSession *session = findSession(key, keyIdentity);
    const Copy *copy = session != NULL ? findCopy(session, relPath, id) : NULL;
    uint8_t *duplicate = copy != NULL ? static_cast<uint8_t *>(PLAYER_MALLOCZ((QO_U32)(copy->u64Size + 1))) : NULL;
    if (duplicate != NULL) {
        memcpy(duplicate, copy->pu8Data, (size_t)copy->u64Size);
        *size = copy->u64Size;
    }
    return duplicate;
}

bool guardSessionKeep(GuardSession *session, const char *relPath, const GUARD_FILE_ID_S *id, uint8_t *data,
                      uint64_t size)
{
    if (session == NULL || strlen(relPath) >= sizeof(((Copy *)0)->aszPath)) {
        return false;
    }
    Copy *copy = static_cast<Copy *>(PLAYER_MALLOCZ(sizeof(Copy)));
    if (copy == NULL) {
        return false;
    }
    strcpy(copy->aszPath, relPath);
    copy->stId = *id;
    copy->u64Size = size;
    copy->pu8Data = data;
    ScopedLock lock(gLock);
    if (session->u64KeptBytes + size > kMostKeptBytes) {
        free(copy);
        return false;
    }
    session->u64KeptBytes += size;
    Copy **bucket = &session->apstBuckets[bucketOf(relPath)];
    copy->next = *bucket;
    *bucket = copy;
    return true;
}
