// SPDX-License-Identifier: LGPL-2.1-or-later
// The bluray: byte source's cache: every read from the disc library and every
// change of the reader and the cached bytes.
#include "bytesource/cache.h"

#include <string.h>

#include "bdmv_units.h"

namespace {

// libbluray answers 0 once for every broken 6144-byte unit it drops, and goes
// on behind it on the next call; only this many empty answers in a row are
// taken for the end. A damaged stretch of up to 1.5 MiB is read past, and a
// real end costs as many cheap calls.
constexpr int kMaxEmptyReads = 256;

// What a refill for a byte seek keeps cached behind its target: one unit.
constexpr QO_S64 kKeepBehindTarget = bdmv::kAlignedUnitSize;

// libbluray steps back within one 6144-byte unit only.
constexpr QO_S32 kStepBackRoom = bdmv::kAlignedUnitSize;

// What one call of readFromDisc got.
struct DiscRead {
    QO_S32 s32Size;    // bytes placed in the destination
    QO_S64 s64First;   // title position of the first of them
    QO_S64 s64Next;    // the disc library's position afterwards
    QO_BOOL bTitleEnd; // the title is over: known end reached, library failed, or nothing more came
};

// Reads up to s32Want bytes (never past a known title end) from where the
// disc library stands. Reads on after an empty or short answer that is not
// the end: libbluray answers 0 when it drops a broken unit and goes on
// behind it on the next call. Changes no cache field.
DiscRead readFromDisc(const SVR_URL_BLURAY_MEMBER_S *pstMember, QO_U8 *pu8Dst, QO_S32 s32Want)
{
    BLURAY *bd = pstMember->bdinfo->bd;
    QO_S64 s64FileLen = pstMember->s64FileLen;
    DiscRead stRead = {0, 0, 0, QO_FALSE};
    QO_S64 s64Position = (QO_S64)bd_tell(bd);
    stRead.s64First = s64Position;
    int emptyReads = 0;
    while (stRead.s32Size < s32Want) {
        QO_S32 s32Ask = s32Want - stRead.s32Size;
        if (s64FileLen > 0) {
            QO_S64 s64Left = s64FileLen - s64Position;
            if (s64Left <= 0) {
                break;
            }
            if (s64Left < s32Ask) {
                s32Ask = (QO_S32)s64Left;
            }
        }
        int got = bd_read(bd, pu8Dst + stRead.s32Size, s32Ask);
        if (got < 0) {
            stRead.bTitleEnd = QO_TRUE;
            break;
        }
        QO_S64 s64After = (QO_S64)bd_tell(bd);
        if (got == 0) {
            s64Position = s64After;
            // Without a known end an empty answer is the end.
            if (s64FileLen <= 0 || ++emptyReads >= kMaxEmptyReads) {
                stRead.bTitleEnd = QO_TRUE;
                break;
            }
            continue;
        }
        if (stRead.s32Size == 0) {
            // The first read after a seek may begin before the landing point.
            stRead.s64First = s64After - got;
        }
        stRead.s32Size += got;
        s64Position = s64After;
        emptyReads = 0;
    }
    if (s64FileLen > 0 && s64Position >= s64FileLen) {
        stRead.bTitleEnd = QO_TRUE;
    }
    stRead.s64Next = s64Position;
    return stRead;
}

// The cache holds count bytes from title position s64First on, at the
// start of au8Buff, and the reader is on the first of them.
void restartCache(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64First, size_t count)
{
    pstMember->pu8Buff = pstMember->au8Buff;
    pstMember->pu8BuffEnd = pstMember->au8Buff + count;
    pstMember->s64Offset = s64First;
}

// An empty cache with the reader where the disc library stands.
void emptyCacheAt(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Position)
{
    restartCache(pstMember, s64Position, 0);
}

// Ends a re-read that stopped with the disc library at s64Next: the cache
// must end there. Outside the cached bytes it can only be emptied.
void cutCacheAt(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Next)
{
    if (s64Next >= pstMember->s64Offset && s64Next - pstMember->s64Offset <= (QO_S64)cachedAhead(pstMember)) {
        pstMember->pu8BuffEnd = pstMember->pu8Buff + (s64Next - pstMember->s64Offset);
        return;
    }
    emptyCacheAt(pstMember, s64Next);
}

// The first read after a seek may step back over PAT/PMT/PCR packets before
// the landing point. When the landing point starts a play item those packets
// belong to its clip, while the title's bytes before it are the previous
// item's: the cache keeps no byte before the landing point.
void dropBefore(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Landing)
{
    QO_S64 s64Drop = s64Landing - pstMember->s64Offset;
    if (s64Drop <= 0 || s64Drop > (QO_S64)cachedAhead(pstMember)) {
        return;
    }
    size_t keep = (size_t)(cachedAhead(pstMember) - (QO_U32)s64Drop);
    memmove(pstMember->au8Buff, pstMember->au8Buff + s64Drop, keep);
    restartCache(pstMember, s64Landing, keep);
}

} // namespace

void refillCache(SVR_URL_BLURAY_MEMBER_S *pstMember)
{
    DiscRead stRead = readFromDisc(pstMember, pstMember->au8Buff, SVR_BLURAY_CACHE_SIZE);
    restartCache(pstMember, stRead.s32Size > 0 ? stRead.s64First : stRead.s64Next, (size_t)stRead.s32Size);
    pstMember->bEof = stRead.bTitleEnd;
}

void moveInsideCache(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Delta)
{
    pstMember->pu8Buff += s64Delta;
    pstMember->s64Offset += s64Delta;
}

void takeFromCache(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_U8 *pu8Dst, QO_U32 u32Count)
{
    memcpy(pu8Dst, pstMember->pu8Buff, u32Count);
    moveInsideCache(pstMember, u32Count);
}

QO_S32 readBehindCache(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_U8 *pu8Dst, QO_S32 s32Want)
{
    DiscRead stRead = readFromDisc(pstMember, pu8Dst, s32Want);
    emptyCacheAt(pstMember, stRead.s64Next);
    pstMember->bEof = stRead.bTitleEnd;
    return stRead.s32Size;
}

void endTitleAtCache(SVR_URL_BLURAY_MEMBER_S *pstMember)
{
    pstMember->bEof = QO_TRUE;
}

namespace {

// After the disc library moved to s64Landing, at most s64Target: refills
// from the landing point on, reading forward until s64Target is cached (or
// the title ends), and puts the reader on s64Target (or on the end). The
// cache holds no byte before s64Landing. Restores all four parts.
void refillUpTo(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Landing, QO_S64 s64Target)
{
    // The bytes from the landing point to a little before the target pass
    // through the cache unkept: the refill then holds a unit behind the
    // target, for a move back by a packet, and a whole cache ahead of it.
    QO_S64 s64KeepFrom = s64Target - kKeepBehindTarget;
    QO_S64 s64Next = s64Landing;
    while (s64Next < s64KeepFrom) {
        QO_S64 s64Gap = s64KeepFrom - s64Next;
        QO_S32 s32Want = s64Gap < SVR_BLURAY_CACHE_SIZE ? (QO_S32)s64Gap : SVR_BLURAY_CACHE_SIZE;
        DiscRead stRead = readFromDisc(pstMember, pstMember->au8Buff, s32Want);
        if (stRead.s32Size == 0 || stRead.bTitleEnd || stRead.s64Next <= s64Next) {
            break;
        }
        s64Next = stRead.s64Next;
    }
    bool first = true;
    for (;;) {
        refillCache(pstMember);
        if (first) {
            dropBefore(pstMember, s64Landing);
            first = false;
        }
        QO_S64 s64CacheEnd = pstMember->s64Offset + cachedAhead(pstMember);
        if (s64Target < s64CacheEnd || pstMember->bEof || cachedAhead(pstMember) == 0) {
            break;
        }
    }
    if (s64Target > pstMember->s64Offset) {
        QO_S64 s64CacheEnd = pstMember->s64Offset + cachedAhead(pstMember);
        QO_S64 s64To = s64Target < s64CacheEnd ? s64Target : s64CacheEnd;
        moveInsideCache(pstMember, s64To - pstMember->s64Offset);
    }
}

// After the disc library moved to s64Landing, strictly inside the cached
// bytes, which end at s64CacheEnd: the reader moves to the landing point,
// and the bytes from there to the end of the cache are read again, so that
// the disc library comes back to the end of the cache having delivered each
// byte in between once. (A byte seek back to the end of the cache would land
// on an entry point before it.) Restores (library) and (end): where the
// re-read stops short or disagrees, the cache is cut or emptied there.
void rereadAhead(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Landing, QO_S64 s64CacheEnd)
{
    QO_BOOL bWasEof = pstMember->bEof;
    moveInsideCache(pstMember, s64Landing - pstMember->s64Offset);
    QO_U8 *pu8Landing = pstMember->pu8Buff;

    // Up to the landing point through a scratch unit: the first read may
    // begin before it, and those bytes are behind the reader already.
    QO_U8 au8Scratch[kStepBackRoom];
    DiscRead stRead = {0, s64Landing, s64Landing, QO_FALSE};
    QO_S64 s64Next = s64Landing;
    bool consistent = true;
    bool firstRead = true;
    while (firstRead || s64Next < s64Landing) {
        QO_S64 s64Want = (firstRead ? s64CacheEnd : s64Landing) - s64Next;
        stRead = readFromDisc(pstMember, au8Scratch, s64Want < kStepBackRoom ? (QO_S32)s64Want : kStepBackRoom);
        if (stRead.s32Size == 0) {
            break;
        }
        if (firstRead ? stRead.s64First > s64Landing : stRead.s64First != s64Next) {
            consistent = false;
            break;
        }
        if (stRead.s64Next > s64Landing) {
            QO_S64 s64From = stRead.s64First > s64Landing ? stRead.s64First : s64Landing;
            memcpy(pu8Landing + (s64From - s64Landing), au8Scratch + (s64From - stRead.s64First),
                   (size_t)(stRead.s64Next - s64From));
        }
        s64Next = stRead.s64Next;
        firstRead = false;
    }
    // The rest straight into its place.
    while (consistent && stRead.s32Size > 0 && s64Next < s64CacheEnd) {
        stRead = readFromDisc(pstMember, pu8Landing + (s64Next - s64Landing), (QO_S32)(s64CacheEnd - s64Next));
        if (stRead.s32Size > 0 && stRead.s64First != s64Next) {
            consistent = false;
            break;
        }
        s64Next = stRead.s64Next;
    }
    if (consistent && s64Next == s64CacheEnd) {
        pstMember->bEof = (QO_BOOL)(bWasEof || stRead.bTitleEnd);
        return;
    }
    if (!consistent) {
        // Bytes may stand at the wrong place: keep none, go where the library is.
        emptyCacheAt(pstMember, stRead.s64Next);
    } else {
        cutCacheAt(pstMember, stRead.s64Next);
    }
    pstMember->bEof = stRead.bTitleEnd;
}

// Whether bd_seek_time moves for this tick: a time of at most 33 bits
// before the end of a title whose duration is known. It answers the
// position it stood on when it does not move, and when it lands right there.
bool seeksTo(const BLURAY_INFO_S *bdinfo, uint64_t ticks)
{
    return (ticks >> 33) == 0 && ticks < bdinfo->duration;
}

} // namespace

QO_S64 discPosition(const SVR_URL_BLURAY_MEMBER_S *pstMember)
{
    return (QO_S64)bd_tell(pstMember->bdinfo->bd);
}

void startAtTitle(SVR_URL_BLURAY_MEMBER_S *pstMember)
{
    (void)bd_seek_time(pstMember->bdinfo->bd, 0);
    refillCache(pstMember);
}

bool seekDiscTo(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Target)
{
    QO_S64 s64SeekTo = s64Target;
    if (pstMember->s64FileLen > 0 && s64Target >= pstMember->s64FileLen) {
        // libbluray does not move for a position at or past the title's end;
        // the last byte's entry point is the closest it goes.
        s64SeekTo = pstMember->s64FileLen - 1;
        s64Target = pstMember->s64FileLen;
    }
    QO_S64 s64Landing = (QO_S64)bd_seek(pstMember->bdinfo->bd, (uint64_t)s64SeekTo);
    if (s64Landing < 0) {
        return false;
    }
    refillUpTo(pstMember, s64Landing, s64Target);
    return true;
}

bool seekDiscToTime(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S32 s32SeekFlag, uint64_t u64Ticks)
{
    BLURAY *bd = pstMember->bdinfo->bd;
    QO_S64 oriPos = (QO_S64)bd_tell(bd);
    (void)bluray_invoke(reinterpret_cast<QO_HANDLE>(pstMember->bdinfo), BLURAY_INVOKE_SETSEEKFLAG, &s32SeekFlag);
    QO_S64 pos = (QO_S64)bd_seek_time(bd, u64Ticks);
    if (pos < 0 || (pos == oriPos && !seeksTo(pstMember->bdinfo, u64Ticks))) {
        // The disc library did not move: no key frame stands at that time
        // (the title's end or beyond, or a time it refuses). The reader and
        // the cache stay as they were.
        return false;
    }
    // Landed strictly inside a cache that ends where the disc library stood:
    // only the bytes from the landing point on are read again.
    QO_S64 s64CacheEnd = pstMember->s64Offset + (QO_S64)cachedAhead(pstMember);
    if (pos > pstMember->s64Offset && pos < s64CacheEnd && s64CacheEnd == oriPos) {
        rereadAhead(pstMember, pos, oriPos);
    } else {
        refillUpTo(pstMember, pos, pos);
    }
    return true;
}
