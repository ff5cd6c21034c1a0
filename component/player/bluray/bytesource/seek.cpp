// SPDX-License-Identifier: LGPL-2.1-or-later
// Moving the bluray: byte source by byte position and by presentation time.
//
// libbluray's bd_seek lands on the entry point at or before the asked byte,
// and its first read after any seek may step back over PAT/PMT/PCR packets.
// So no move trusts the position that the disc library reports: a byte seek
// reads forward from the landing point to the asked byte, a time seek puts
// the reader on the landing point that bd_seek_time reports, and the cache
// is always described by where the disc library says its bytes came from.
#include "svr_bluray.h"

#include "bytesource/cache.h"
#include "bdmv_units.h"

namespace {
constexpr const char kModuleName[] = "svr_bluray";

constexpr QO_S64 kTicksPerMillisecond = bdmv::kTicksPerMs;

enum SeekOutcome {
    kSeekMoved,
    kSeekNegativeStart, // "seek fail"
    kSeekRefused,       // "lseek fail"
    kSeekBadWhence,
};

// Puts the reader exactly on s64Target through the disc library. On a
// refusal nothing has changed.
SeekOutcome moveDiscTo(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Target)
{
    if (s64Target < 0) {
        return kSeekRefused;
    }
    QO_S64 s64SeekTo = s64Target;
    if (pstMember->s64FileLen > 0 && s64Target >= pstMember->s64FileLen) {
        // libbluray does not move for a position at or past the title's end;
        // the last byte's entry point is the closest it goes.
        s64SeekTo = pstMember->s64FileLen - 1;
        s64Target = pstMember->s64FileLen;
    }
    QO_S64 s64Landing = (QO_S64)bd_seek(pstMember->bdinfo->bd, (uint64_t)s64SeekTo);
    if (s64Landing < 0) {
        return kSeekRefused;
    }
    refillUpTo(pstMember, s64Landing, s64Target);
    return kSeekMoved;
}

SeekOutcome seekFromCurrent(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Offsets)
{
    QO_U32 u32CacheBuffSize = cachedAhead(pstMember);
    QO_U32 u32CacheBackSize = cachedBehind(pstMember);
    bool inside = s64Offsets >= 0 ? s64Offsets <= (QO_S64)u32CacheBuffSize : s64Offsets >= -(QO_S64)u32CacheBackSize;
    if (inside) {
        moveInsideCache(pstMember, s64Offsets);
        return kSeekMoved;
    }
    QO_S64 s64CurFileOffset = (QO_S64)bd_tell(pstMember->bdinfo->bd);
    QO_S64 s64Target = 0;
    if (__builtin_add_overflow(s64CurFileOffset - (QO_S64)u32CacheBuffSize, s64Offsets, &s64Target)) {
        return kSeekRefused;
    }
    if (pstMember->s64FileLen > 0 && (s64Target > pstMember->s64FileLen || s64CurFileOffset < 0)) {
        return kSeekRefused;
    }
    return moveDiscTo(pstMember, s64Target);
}

SeekOutcome seekFromStart(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Position)
{
    if (s64Position < 0) {
        return kSeekNegativeStart;
    }
    // Anywhere the cache holds, behind the reader too: the move back after a
    // loss of step would otherwise cost a disc seek and a refill each time.
    if (s64Position >= pstMember->s64Offset - (QO_S64)cachedBehind(pstMember) &&
        s64Position - pstMember->s64Offset <= (QO_S64)cachedAhead(pstMember)) {
        moveInsideCache(pstMember, s64Position - pstMember->s64Offset);
        return kSeekMoved;
    }
    return moveDiscTo(pstMember, s64Position);
}

SeekOutcome seekFromEnd(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Offsets)
{
    QO_S64 s64Target = 0;
    if (__builtin_add_overflow(pstMember->s64FileLen, s64Offsets, &s64Target)) {
        return kSeekRefused;
    }
    return moveDiscTo(pstMember, s64Target);
}

SeekOutcome seekByWhence(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Offsets, QO_S32 s32Whence)
{
    switch (s32Whence) {
    case 0:
        return seekFromStart(pstMember, s64Offsets);
    case 1:
        return seekFromCurrent(pstMember, s64Offsets);
    case 2:
        return seekFromEnd(pstMember, s64Offsets);
    default:
        return kSeekBadWhence;
    }
}

// Whether bd_seek_time moves for this tick: a time of at most 33 bits
// before the end of a title whose duration is known. It answers the
// position it stood on when it does not move, and when it lands right there.
bool seeksTo(const BLURAY_INFO_S *bdinfo, uint64_t ticks)
{
    return (ticks >> 33) == 0 && ticks < bdinfo->duration;
}

} // namespace

extern "C" {

QO_S64 SVR_BLURAY_Seek(QO_HANDLE urlHandle, QO_S64 s64Offsets, QO_S32 s32Whence)
{
    SVR_URL_BLURAY_MEMBER_S *pstMember = memberOf(urlHandle);
    if (pstMember == NULL || !hasDisc(pstMember)) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    switch (seekByWhence(pstMember, s64Offsets, s32Whence)) {
    case kSeekMoved:
        return pstMember->s64Offset;
    case kSeekNegativeStart:
        PLAYER_REPORT("seek fail", -1);
        return -1;
    case kSeekRefused:
        PLAYER_REPORT("lseek fail", -1);
        return -1;
    case kSeekBadWhence:
    default:
        return -1;
    }
}

QO_S32 SVR_BLURAY_ReadSeek(QO_HANDLE urlHandle, QO_S32 s32StreamIndex, QO_S64 s64Timestamp,
                           QO_FORMAT_SEEK_FLAG_E eFlags)
{
    (void)s32StreamIndex;
    SVR_URL_BLURAY_MEMBER_S *pstMember = memberOf(urlHandle);
    if (pstMember == NULL || !hasDisc(pstMember)) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    BLURAY *bd = pstMember->bdinfo->bd;
    QO_S64 oriPos = (QO_S64)bd_tell(bd);
    QO_S32 s32Flag = (QO_S32)eFlags;
    (void)bluray_invoke(reinterpret_cast<QO_HANDLE>(pstMember->bdinfo), BLURAY_INVOKE_SETSEEKFLAG, &s32Flag);
    // Unsigned, so that any product is passed on as it comes.
    uint64_t ticks = (uint64_t)s64Timestamp * (uint64_t)kTicksPerMillisecond;
    QO_S64 pos = (QO_S64)bd_seek_time(bd, ticks);
    if (pos < 0 || (pos == oriPos && !seeksTo(pstMember->bdinfo, ticks))) {
        // The disc library did not move: no key frame stands at that time
        // (the title's end or beyond, or a time it refuses). The reader and
        // the cache stay as they were.
        return -1;
    }
    // Landed strictly inside a cache that ends where the disc library stood:
    // only the bytes from the landing point on are read again.
    QO_S64 s64CacheEnd = pstMember->s64Offset + (QO_S64)cachedAhead(pstMember);
    if (pos > pstMember->s64Offset && pos < s64CacheEnd && s64CacheEnd == oriPos) {
        rereadAhead(pstMember, pos, oriPos);
    } else {
        refillUpTo(pstMember, pos, pos);
    }
    return 0;
}

} // extern "C"
