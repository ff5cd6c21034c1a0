// SPDX-License-Identifier: LGPL-2.1-or-later
// The bluray: byte source: open, read and close over the 1 MiB cache.
#include "svr_bluray.h"

#include <stdlib.h>
#include <string.h>

#include "bytesource/cache.h"
#include "bdmv_units.h"

namespace {
constexpr const char kModuleName[] = "svr_bluray";

constexpr uint64_t kTicksPerSecond = bdmv::kClockHz;

// The one release path of a handle: disc record in its order, then the record.
void releaseMember(SVR_URL_BLURAY_MEMBER_S *pstMember)
{
    if (pstMember->bdinfo != NULL) {
        blurayReleaseInfo(pstMember->bdinfo);
        pstMember->bdinfo = NULL;
    }
    memset(pstMember, 0, sizeof(*pstMember));
    free(pstMember);
}

// Opens the disc of the locator, selects its title and fills the cache.
QO_S32 openDisc(SVR_URL_BLURAY_MEMBER_S *pstMember, const QO_CHAR *pszUrl)
{
    BLURAY_INFO_S *bdinfo = static_cast<BLURAY_INFO_S *>(PLAYER_MALLOCZ(sizeof(BLURAY_INFO_S)));
    if (bdinfo == NULL) {
        return -1;
    }
    pstMember->bdinfo = bdinfo;
    if (blurayParsefilename(bdinfo, const_cast<char *>(pszUrl)) < 0) {
        return -1;
    }
    if (blurayOpenTitle(bdinfo, bdinfo->url, QO_TRUE, QO_TRUE) < 0) {
        return -1;
    }
    // Known before the first fill, so that a title shorter than the cache is
    // read only up to its end.
    pstMember->s64FileLen = (QO_S64)bd_get_title_size(bdinfo->bd);
    startAtTitle(pstMember);
    if (cachedAhead(pstMember) == 0) {
        return -1;
    }
    pstMember->s64Duration = (QO_S64)(bdinfo->duration * 1000u / kTicksPerSecond);
    return 0;
}

} // namespace

extern "C" {

QO_S32 SVR_BLURAY_Find(const QO_CHAR *pszUrl)
{
    if (pszUrl == NULL) {
        PLAYER_REPORT("input url is null", -1);
        return -1;
    }
    if (!_strstart(pszUrl, "bluray:")) {
        PLAYER_REPORT("not bluray protocol", -1);
        return -1;
    }
    PLAYER_LOG(const_cast<QO_CHAR *>("use orvant bluray protocol!"));
    return 0;
}

QO_S32 SVR_BLURAY_Open(const QO_CHAR *pszUrl, QO_FORMAT_URL_OPENFLAG_E eFlag, QO_HANDLE *pUrlHandle)
{
    (void)eFlag;
    if (pszUrl == NULL || pUrlHandle == NULL) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    SVR_URL_BLURAY_MEMBER_S *pstMember =
        static_cast<SVR_URL_BLURAY_MEMBER_S *>(PLAYER_MALLOCZ(sizeof(SVR_URL_BLURAY_MEMBER_S)));
    if (pstMember == NULL) {
        PLAYER_REPORT("SVR_BLURAY_Open malloc handle fail", -1);
        return -1;
    }
    if (openDisc(pstMember, pszUrl) < 0) {
        releaseMember(pstMember);
        return -1;
    }
    *pUrlHandle = reinterpret_cast<QO_HANDLE>(pstMember);
    return 0;
}

QO_S32 SVR_BLURAY_Read(QO_HANDLE urlHandle, QO_U8 *pu8Buf, QO_S32 s32Size)
{
    SVR_URL_BLURAY_MEMBER_S *pstMember = memberOf(urlHandle);
    // A negative size is refused like a missing buffer: nothing is written.
    if (pstMember == NULL || pu8Buf == NULL || s32Size < 0 || !hasDisc(pstMember)) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    QO_U32 u32CacheBuffSize = cachedAhead(pstMember);
    if ((QO_U32)s32Size <= u32CacheBuffSize) {
        takeFromCache(pstMember, pu8Buf, (QO_U32)s32Size);
        return s32Size;
    }
    if (pstMember->bEof) {
        if (u32CacheBuffSize == 0) {
            return -1;
        }
        takeFromCache(pstMember, pu8Buf, u32CacheBuffSize);
        return (QO_S32)u32CacheBuffSize;
    }
    if (pastTitleEnd(pstMember, discPosition(pstMember))) {
        // The disc library ran past its own title size: nothing more is to be
        // had from it. Nothing is taken here, so the next read delivers the
        // cached bytes as a short read and the one after answers -1.
        endTitleAtCache(pstMember);
        PLAYER_REPORT("invalid current position", -1);
        return -1;
    }
    takeFromCache(pstMember, pu8Buf, u32CacheBuffSize);
    QO_S32 s32RelRead = (QO_S32)u32CacheBuffSize;

    // The rest goes straight into the caller's buffer.
    s32RelRead += readBehindCache(pstMember, pu8Buf + s32RelRead, s32Size - s32RelRead);
    if (pastTitleEnd(pstMember, pstMember->s64Offset)) {
        // Past its own title size, as above; bEof is set, the next read answers -1.
        PLAYER_REPORT("invalid current position", s32RelRead);
        return s32RelRead;
    }
    if (!pstMember->bEof) {
        refillCache(pstMember);
    }
    return s32RelRead;
}

QO_S32 SVR_BLURAY_Close(QO_HANDLE urlHandle)
{
    SVR_URL_BLURAY_MEMBER_S *pstMember = memberOf(urlHandle);
    if (pstMember == NULL) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    releaseMember(pstMember);
    return 0;
}

} // extern "C"
