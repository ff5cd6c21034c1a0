/* What the file layer under libbluray keeps for one open disc. It lives by
 * value in the disc record, so that closing bd and freeing the record, as
 * every caller of bluray_open does, leaves nothing behind; only the inner
 * handle (pstInner) is closed by blurayCloseDisc. */
#ifndef BLURAY_GUARD_STATE_H
#define BLURAY_GUARD_STATE_H

#include <stdint.h>

#include <libbluray/bluray.h>

/* Clips judged and remembered per disc; more are judged again when asked. */
#define BLURAY_GUARD_CLIP_SLOTS 32

typedef struct {
    /* Bit n set: a play item may name STC sequence n of this clip, that is,
     * the disc library's look-up of sequence n stays inside its table. */
    uint8_t au8StcUsable[32];
    /* The clip has an entry-point map, which every byte seek into it needs. */
    uint8_t bEntryMap;
} GUARD_CLIP_FACTS_S;

typedef struct {
    char aszName[6];
    uint8_t bSound;
    GUARD_CLIP_FACTS_S stFacts;
} GUARD_CLIP_VERDICT_S;

typedef struct BlurayGuardDisc {
    /* libbluray opened on the disc's own path, for an image or device (its
     * UDF reader serves every file) and for an encrypted disc (the
     * decryption libraries get the disc's path through it and it decrypts
     * the clips). NULL for a plain folder. */
    BLURAY *pstInner;
    /* A folder: its root with a closing '/'; empty for an image or device. */
    char aszRoot[1040];
    /* Clips already judged, so that hundreds of playlists sharing a clip
     * read its information once. */
    GUARD_CLIP_VERDICT_S astClips[BLURAY_GUARD_CLIP_SLOTS];
    uint32_t u32ClipCount;
    uint32_t u32NextSlot;
} BLURAY_GUARD_DISC_S;

#endif /* BLURAY_GUARD_STATE_H */
