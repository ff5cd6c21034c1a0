// The bluray: byte source: open, read and close over the 1 MiB cache.
#include "svr_bluray.h"

#include <stdlib.h>
#include <string.h>

#include "bluray_guard.h"
#include "svr_bluray_cache.h"

namespace {
constexpr const char kModuleName[] = "svr_bluray";

// libbluray answers 0 once for every broken 6144-byte unit it drops, and goes
// on behind it on the next call; only this many empty answers in a row are
// taken for the end. A damaged stretch of up to 1.5 MiB is read past, and a
// real end costs as many cheap calls.
constexpr int kMaxEmptyReads = 256;

constexpr uint64_t kTicksPerSecond = 90000;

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
    (void)blurayOpenDisc(bdinfo, bdinfo->url);
    if (bdinfo->bd == NULL || check_disc_info(bdinfo) < 0 || bluraySelectTitle(bdinfo) < 0) {
        return -1;
    }
    // Known before the first fill, so that a title shorter than the cache is
    // read only up to its end.
    pstMember->s64FileLen = (QO_S64)bd_get_title_size(bdinfo->bd);
    (void)bd_seek_time(bdinfo->bd, 0);
    // The reader starts on the first byte delivered, which lies before the
    // position bd_seek_time reports when the title opens with PAT/PMT/PCR.
    refillCache(pstMember);
    if (cachedAhead(pstMember) == 0) {
        return -1;
    }
    pstMember->s64Duration = (QO_S64)(bdinfo->duration * 1000u / kTicksPerSecond);
    return 0;
}

void takeFromCache(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_U8 *pu8Dst, QO_U32 u32Count)
{
    memcpy(pu8Dst, pstMember->pu8Buff, u32Count);
    pstMember->pu8Buff += u32Count;
    pstMember->s64Offset += u32Count;
}

} // namespace

SVR_BLURAY_DISC_READ_S readFromDisc(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_U8 *pu8Dst, QO_S32 s32Want)
{
    BLURAY *bd = pstMember->bdinfo->bd;
    QO_S64 s64FileLen = pstMember->s64FileLen;
    SVR_BLURAY_DISC_READ_S stRead = {0, 0, 0, QO_FALSE};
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

void refillCache(SVR_URL_BLURAY_MEMBER_S *pstMember)
{
    SVR_BLURAY_DISC_READ_S stRead = readFromDisc(pstMember, pstMember->au8Buff, SVR_BLURAY_CACHE_SIZE);
    pstMember->pu8Buff = pstMember->au8Buff;
    pstMember->pu8BuffEnd = pstMember->au8Buff + stRead.s32Size;
    pstMember->s64Offset = stRead.s32Size > 0 ? stRead.s64First : stRead.s64Next;
    pstMember->bEof = stRead.bTitleEnd;
}

void refillUpTo(SVR_URL_BLURAY_MEMBER_S *pstMember, QO_S64 s64Target)
{
    for (;;) {
        refillCache(pstMember);
        QO_S64 s64CacheEnd = pstMember->s64Offset + cachedAhead(pstMember);
        if (s64Target < s64CacheEnd || pstMember->bEof || cachedAhead(pstMember) == 0) {
            break;
        }
    }
    if (s64Target > pstMember->s64Offset) {
        QO_S64 s64CacheEnd = pstMember->s64Offset + cachedAhead(pstMember);
        QO_S64 s64To = s64Target < s64CacheEnd ? s64Target : s64CacheEnd;
        pstMember->pu8Buff += s64To - pstMember->s64Offset;
        pstMember->s64Offset = s64To;
    }
}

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
    BLURAY *bd = pstMember->bdinfo->bd;
    QO_S64 s64CurFileOffset = (QO_S64)bd_tell(bd);
    if (pstMember->s64FileLen > 0 && s64CurFileOffset > pstMember->s64FileLen) {
        // The disc library ran past its own title size: nothing more is to be
        // had from it. Nothing is taken here, so the next read delivers the
        // cached bytes as a short read and the one after answers -1.
        pstMember->bEof = QO_TRUE;
        PLAYER_REPORT("invalid current position", -1);
        return -1;
    }
    takeFromCache(pstMember, pu8Buf, u32CacheBuffSize);
    QO_S32 s32RelRead = (QO_S32)u32CacheBuffSize;

    // The rest goes straight into the caller's buffer.
    SVR_BLURAY_DISC_READ_S stRead = readFromDisc(pstMember, pu8Buf + s32RelRead, s32Size - s32RelRead);
    s32RelRead += stRead.s32Size;
    pstMember->pu8Buff = pstMember->au8Buff;
    pstMember->pu8BuffEnd = pstMember->au8Buff;
    pstMember->s64Offset = stRead.s64Next;
    pstMember->bEof = stRead.bTitleEnd;
    if (pstMember->s64FileLen > 0 && stRead.s64Next > pstMember->s64FileLen) {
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
