/* Module-internal: how the bluray: byte source reads from the disc library
 * and keeps its cache, shared by open/read (svr_bluray.cpp) and the seeks
 * (svr_bluray_seek.cpp).
 *
 * The cache invariant, kept after every operation: the byte at pu8Buff is
 * title byte s64Offset, and the disc library stands right behind the last
 * cached byte. Positions are taken from the disc library (bd_tell) after
 * each read, never assumed: its first read after a seek may begin before
 * the position that the seek reported. */
#ifndef SVR_BLURAY_CACHE_H
#define SVR_BLURAY_CACHE_H

#include "svr_bluray.h"

/* What one call of readFromDisc got. */
typedef struct {
    QO_S32 s32Size;     /* bytes placed in the destination */
    QO_S64 s64First;    /* title position of the first of them */
    QO_S64 s64Next;     /* the disc library's position afterwards */
    QO_BOOL bTitleEnd;  /* the title is over: known end reached, library failed, or nothing more came */
} SVR_BLURAY_DISC_READ_S;

/* Reads up to s32Want bytes (never past a known title end) from where the
 * disc library stands. Reads on after an empty or short answer that is not
 * the end: libbluray answers 0 when it drops a broken unit and goes on
 * behind it on the next call. */
SVR_BLURAY_DISC_READ_S readFromDisc(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_U8 *pu8Dst, QO_S32 s32Want);

/* Drops the cache and fills it afresh from where the disc library stands;
 * the reader goes to the first refilled byte. Sets bEof. */
void refillCache(SVR_URL_BLURAY_MEMBER_S *pstMember);

/* After the disc library was moved to s64Landing, at most s64Target:
 * refills from the landing point on, reading forward until s64Target is
 * cached (or the title ends), and puts the reader on s64Target (or on the
 * end). */
void refillUpTo(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Landing, QO_S64 s64Target);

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

#endif /* SVR_BLURAY_CACHE_H */
