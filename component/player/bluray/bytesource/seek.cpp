// SPDX-License-Identifier: LGPL-2.1-or-later
// Moving the bluray: byte source by byte position and by presentation time:
// the position arithmetic and the decisions. The moves of the disc library
// are the cache's (bytesource/cache.h): a byte seek lands on an entry point
// and reads forward to the asked byte, a time seek puts the reader on the
// landing point.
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
    if (s64Target < 0 || !seekDiscTo(pstMember, s64Target)) {
        return kSeekRefused;
    }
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
    QO_S64 s64CurFileOffset = discPosition(pstMember);
    QO_S64 s64Target = 0;
    if (__builtin_add_overflow(s64CurFileOffset - (QO_S64)u32CacheBuffSize, s64Offsets, &s64Target)) {
        return kSeekRefused;
    }
    if (pastTitleEnd(pstMember, s64Target) || (pstMember->s64FileLen > 0 && s64CurFileOffset < 0)) {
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
    // Unsigned, so that any product is passed on as it comes.
    uint64_t ticks = (uint64_t)s64Timestamp * (uint64_t)kTicksPerMillisecond;
    // Where no key frame stands at that time the reader and the cache stay as they were.
    return seekDiscToTime(pstMember, (QO_S32)eFlags, ticks) ? 0 : -1;
}

} // extern "C"
