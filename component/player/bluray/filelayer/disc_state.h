/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* What the file layer under libbluray keeps for one open disc. It lives by
 * value in the disc record, so that closing bd and freeing the record, as
 * every caller of bluray_open does, leaves nothing behind; only the inner
 * handle (pstInner) is closed by blurayCloseDisc. */
#ifndef BLURAY_GUARD_STATE_H
#define BLURAY_GUARD_STATE_H

#include <stdint.h>

#include <libbluray/bluray.h>

#include "filelayer/clip_facts.h"
#include "filelayer/stat.h"

/* Where a disc's files come from (sources.cpp). */
struct GuardSource;
/* The navigation files shared by the opens of one disc (session.cpp). */
struct GuardSession;

/* Verdict slots held in the disc record itself. A record released the old
 * way (bd_close, then free) loses nothing on a disc of up to half as many
 * clips, since libbluray gives its file layer no close of its own. */
#define BLURAY_GUARD_CLIPS_IN_RECORD 32

typedef struct {
    char aszName[6]; /* empty: a free slot */
    uint8_t bSound;
    GUARD_CLIP_FACTS_S stFacts;
} GUARD_CLIP_VERDICT_S;

typedef struct BlurayGuardDisc {
    /* libbluray opened on the disc's own path, for an image or device (its
     * UDF reader serves every file) and for an encrypted disc (the
     * decryption libraries get the disc's path through it and it decrypts
     * the clips). NULL for a plain folder. */
    BLURAY *pstInner;
    /* Set when the inner handle's open was refused a decryption file: the
     * disc would otherwise look plain to it. */
    uint8_t bInnerRefused;
    /* A folder: its root with a closing '/'; empty for an image or device. */
    char aszRoot[1040];
    /* An encrypted folder: its root opened (bRootOpen), beneath which every
     * file is looked at and opened, by the checked handle and the inner one
     * alike; closed by blurayCloseDisc with the inner handle. */
    int s32RootFd;
    uint8_t bRootOpen;
    /* A folder's folders beneath its root, kept open once walked while
     * bKeepFolders is set (guardKeepFolders), so that the next file in one
     * costs no walk: on a USB stick or a share every open is a round trip.
     * aszFolder[i] names as32FolderFd[i] relative to the root ("" the root). */
    uint8_t bKeepFolders;
    uint8_t u8KeptFolders;
    int as32FolderFd[8];
    char aszFolder[8][32];
    /* Chosen once the disc is prepared; every file comes through it. */
    const struct GuardSource *pstSource;
    /* The session this open holds and shares read files with (NULL:
     * none), or, for an open whose record may be released without
     * blurayCloseDisc, bSessionGuest: it takes copies of its own from the
     * session another open of the disc holds. The disc's identity for that:
     * an image's as it was at the open (0 for a folder, known by aszRoot,
     * whose files are identified one by one). */
    struct GuardSession *pstSession;
    uint8_t bSessionGuest;
    GUARD_FILE_ID_S stDiscId;
    /* Every clip judged while the disc is open, so that hundreds of
     * playlists sharing a clip read its information once and a clip's
     * later open is compared with what its playlists relied on: a hash
     * table on the clip number, in astFirstClips until it outgrows them,
     * then in pstClips (PLAYER_MALLOCZ, freed by blurayCloseDisc). */
    GUARD_CLIP_VERDICT_S astFirstClips[BLURAY_GUARD_CLIPS_IN_RECORD];
    GUARD_CLIP_VERDICT_S *pstClips;
    uint32_t u32ClipSlots; /* 0: the record's own slots */
    uint32_t u32ClipCount;
    /* An AACS disc: every unit of its clips is checked as it is read. */
    uint8_t bCheckUnits;
    /* After an open refused because the disc cannot be decrypted: what
     * libbluray found of its protection (its pointers cleared), for a host
     * that tells the user why; bUnitsUndecrypted when libaacs took the disc
     * but its units did not decrypt. */
    BLURAY_DISC_INFO stRefusedProtection;
    uint8_t bRefusedForProtection;
    uint8_t bUnitsUndecrypted;
} BLURAY_GUARD_DISC_S;

#endif /* BLURAY_GUARD_STATE_H */
