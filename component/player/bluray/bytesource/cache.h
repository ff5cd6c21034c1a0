/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Module-internal: the bluray: byte source's cache, the one owner of its
 * reader and end fields (pu8Buff, pu8BuffEnd, s64Offset, bEof), and the only
 * code that reads from the disc library, moves it or asks where it stands
 * (bd_read, bd_seek, bd_seek_time, bd_tell on the byte source's disc; a test
 * holds every other object of the plug-in to that). Open/read
 * (svr_bluray.cpp) and the seeks (bytesource/seek.cpp) change the cache and
 * move the disc library through these functions only.
 *
 * The cache invariant, true between any two calls of the byte source:
 *   (bounds)  au8Buff <= pu8Buff <= pu8BuffEnd <= au8Buff + SVR_BLURAY_CACHE_SIZE;
 *   (reader)  the byte at pu8Buff is title byte s64Offset, and au8Buff to
 *             pu8BuffEnd hold the title's bytes from s64Offset - cachedBehind
 *             to s64Offset + cachedAhead, in order and without a gap;
 *   (library) the disc library stands right behind the last cached byte, at
 *             s64Offset + cachedAhead;
 *   (end)     bEof is set once the disc library has nothing more of the title
 *             to give behind the cached bytes.
 * Positions are taken from the disc library (bd_tell) after each read, never
 * assumed: its first read after a seek may begin before the position that the
 * seek reported. Each function below says which parts it restores. */
#ifndef SVR_BLURAY_CACHE_H
#define SVR_BLURAY_CACHE_H

#include "bytesource/member.h"

static inline SVR_URL_BLURAY_MEMBER_S *memberOf(QO_HANDLE urlHandle)
{
    return (SVR_URL_BLURAY_MEMBER_S *)urlHandle;
}

/* The disc record and its open disc, without which nothing can be read or moved. */
static inline bool hasDisc(const SVR_URL_BLURAY_MEMBER_S *pstMember)
{
    return pstMember->bdinfo != NULL && pstMember->bdinfo->bd != NULL;
}

static inline QO_U32 cachedAhead(const SVR_URL_BLURAY_MEMBER_S *pstMember)
{
    return (QO_U32)(pstMember->pu8BuffEnd - pstMember->pu8Buff);
}

static inline QO_U32 cachedBehind(const SVR_URL_BLURAY_MEMBER_S *pstMember)
{
    return (QO_U32)(pstMember->pu8Buff - pstMember->au8Buff);
}

/* Where the disc library stands (bd_tell): by (library), the title position
 * just past the last cached byte. */
QO_S64 discPosition(const SVR_URL_BLURAY_MEMBER_S *pstMember);

/* Whether s64Position lies past the end of a title whose size is known: the
 * one test of "past the title size" the byte source makes. */
static inline bool pastTitleEnd(const SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Position)
{
    return pstMember->s64FileLen > 0 && s64Position > pstMember->s64FileLen;
}

/* At open, with s64FileLen known: the disc library to time 0 of the title
 * and the first fill, the reader on the first byte delivered (which lies
 * before the position bd_seek_time reports when the title opens with
 * PAT/PMT/PCR). Restores all four parts. */
void startAtTitle(SVR_URL_BLURAY_MEMBER_S *pstMember);

/* A byte seek: the disc library to the entry point at or before s64Target
 * (0 or more), then read forward until s64Target is cached, the reader on
 * it (or on the end, when the title ends before it). False when the disc
 * library refuses the move: nothing has changed. Restores all four parts. */
bool seekDiscTo(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Target);

/* A time seek: the disc library's seek flag set to s32SeekFlag through the
 * bridge, bd_seek_time to u64Ticks, the reader on the landing point. False
 * when the disc library did not move (no key frame at that time): nothing
 * has changed. Restores all four parts. */
bool seekDiscToTime(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S32 s32SeekFlag, uint64_t u64Ticks);

/* Drops the cache and fills it afresh from where the disc library stands;
 * the reader goes to the first refilled byte. Restores all four parts from
 * the disc library alone, whatever the fields held. */
void refillCache(SVR_URL_BLURAY_MEMBER_S *pstMember);

/* Moves the reader by s64Delta, forwards or backwards, to a position that
 * the cache holds (from au8Buff to pu8BuffEnd, both ends included). Keeps
 * (reader); (bounds), (library) and (end) stay as they were. */
void moveInsideCache(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Delta);

/* Copies u32Count cached bytes, at most cachedAhead, to pu8Dst and moves the
 * reader past them. Keeps (reader), as moveInsideCache. */
void takeFromCache(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_U8 *pu8Dst, QO_U32 u32Count);

/* With the cache drained (cachedAhead 0): reads up to s32Want bytes from the
 * disc library straight into pu8Dst and answers how many came. The cache is
 * then empty with the reader where the disc library stands; restores
 * (reader), (library) and (end). */
QO_S32 readBehindCache(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_U8 *pu8Dst, QO_S32 s32Want);

/* The disc library ran past its own title size: what the cache holds is the
 * last the title gives. Sets (end); the rest stays. */
void endTitleAtCache(SVR_URL_BLURAY_MEMBER_S *pstMember);

#endif /* SVR_BLURAY_CACHE_H */
