// SPDX-License-Identifier: LGPL-2.1-or-later
// The demuxer's probe and lifecycle: open, find-stream, get-info, invoke, close.
#include "svr_bluraydec.h"

#include <stdlib.h>
#include <string.h>

#include "demuxer/internal.h"
#include "bdmv_units.h"

namespace {

constexpr const char kModuleName[] = "svr_bluraydec";

constexpr size_t kUrlCapacity = sizeof(((BLURAY_DEMUXER_MEMBER_S *)0)->aszFileUrl);
constexpr size_t kFileNameCapacity = sizeof(((QO_FORMAT_FILE_INFO_S *)0)->aszFileName);
constexpr uint64_t kTicksPerSecond = bdmv::kClockHz;

// Releases what the handle holds, the byte source and the disc record; used
// by find-stream's failure path and by close.
void releaseHeld(BLURAY_DEMUXER_MEMBER_S *member)
{
    closeSource(member);
    member->hUrlHdl = 0;
    // Find-stream leaves bd NULL once it closed it, so no disc is closed twice.
    blurayReleaseInfo(member->blurayinfo);
    member->blurayinfo = NULL;
}

// The last step of close and of a refused open: nothing of the handle remains.
void destroyHandle(BLURAY_DEMUXER_MEMBER_S *member)
{
    memset(member, 0, sizeof(*member));
    free(member);
}

// Steps that need the byte source and the short-lived disc handle; any
// failure leaves the clean-up to the caller.
QO_S32 openAndCatalogue(BLURAY_DEMUXER_MEMBER_S *member)
{
    if (openSource(member) != 0) {
        PLAYER_LOG(const_cast<QO_CHAR *>("bluray protocol open fail!"));
        return -1;
    }
    BLURAY_INFO_S *disc = member->blurayinfo;
    if (blurayParsefilename(disc, member->aszFileUrl) < 0) {
        return -1;
    }
    if (bluray_open(disc, disc->url) < 0) {
        return -1;
    }
    return BlurayGetInfo(reinterpret_cast<QO_HANDLE>(member));
}

void describeFile(BLURAY_DEMUXER_MEMBER_S *member)
{
    QO_FORMAT_FILE_INFO_S *info = &member->stFileInfo;
    BLURAY_INFO_S *disc = member->blurayinfo;
    info->s64FileSize = (QO_S64)bd_get_title_size(disc->bd);
    info->eStreamType = QO_FORMAT_STREAM_TS;
    info->s64StartTime = 0;
    info->s64Duration = (QO_S64)(disc->duration * 1000 / kTicksPerSecond);
    member->s32SeekFrameLen = -1;
    strncpy(info->aszFileName, member->aszFileUrl, kFileNameCapacity - 1);
    info->aszFileName[kFileNameCapacity - 1] = '\0';
    member->s64SeekFramePts = 0;
}

} // namespace

extern "C" {

QO_S32 BLURAY_DEMUXER_Find(const QO_CHAR *pszFileName, const QO_FORMAT_PROTOCOL_FUN_S *pstProtocol)
{
    (void)pstProtocol;
    if (pszFileName == NULL || pszFileName[0] == '\0') {
        PLAYER_REPORT("bluray url is illegal.", -1);
        return -1;
    }
    if (_strstart(pszFileName, "bluray:")) {
        PLAYER_LOG(const_cast<QO_CHAR *>("url: %s "), pszFileName);
        return 0;
    }
    PLAYER_LOG(const_cast<QO_CHAR *>("URL not support: %s is not bluray"), pszFileName);
    return -1;
}

QO_S32 BLURAY_DEMUXER_Open(const QO_CHAR *pszFileName, const QO_FORMAT_PROTOCOL_FUN_S *pstProtocol,
                           QO_HANDLE *pFmtHandle)
{
    if (pszFileName == NULL || pFmtHandle == NULL) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    BLURAY_DEMUXER_MEMBER_S *member =
        static_cast<BLURAY_DEMUXER_MEMBER_S *>(PLAYER_MALLOCZ(sizeof(BLURAY_DEMUXER_MEMBER_S)));
    if (member == NULL) {
        PLAYER_REPORT("malloc handle fail", -1);
        return -1;
    }
    // Not owned: the host's table outlives the handle.
    member->pstProtocol = const_cast<QO_FORMAT_PROTOCOL_FUN_S *>(pstProtocol);

    size_t length = strnlen(pszFileName, kUrlCapacity);
    if (length >= kUrlCapacity) {
        destroyHandle(member);
        PLAYER_LOG(const_cast<QO_CHAR *>("Url invalid, length is large than 1024! \n"));
        return -1;
    }
    memcpy(member->aszFileUrl, pszFileName, length + 1);
    *pFmtHandle = reinterpret_cast<QO_HANDLE>(member);
    return 0;
}

QO_S32 BLURAY_DEMUXER_FindStream(QO_HANDLE fmtHandle, void *pArg)
{
    (void)pArg;
    BLURAY_DEMUXER_MEMBER_S *member = memberOf(fmtHandle);
    if (member == NULL || member->pstProtocol == NULL) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    if (!offersByteSource(member)) {
        PLAYER_REPORT("null", -1);
        return -1;
    }
    // The host finds the streams once; a repeat would leak the byte source.
    if (member->hUrlHdl != 0 || member->blurayinfo != NULL) {
        PLAYER_REPORT("streams already found", -1);
        return -1;
    }
    member->blurayinfo = static_cast<BLURAY_INFO_S *>(PLAYER_MALLOCZ(sizeof(BLURAY_INFO_S)));
    if (member->blurayinfo == NULL) {
        PLAYER_REPORT("blurayinfo malloc fail!", -1);
        return -1;
    }
    if (openAndCatalogue(member) < 0) {
        releaseHeld(member);
        return -1;
    }
    describeFile(member);
    // The catalogue's disc handle is done; the title description stays.
    blurayCloseTitle(member->blurayinfo);
    return 0;
}

QO_S32 BLURAY_DEMUXER_GetInfo(QO_HANDLE fmtHandle, QO_FORMAT_FILE_INFO_S *pstFmtInfo)
{
    BLURAY_DEMUXER_MEMBER_S *member = memberOf(fmtHandle);
    if (member == NULL || pstFmtInfo == NULL) {
        PLAYER_REPORT("null", -1);
        return -1;
    }
    *pstFmtInfo = member->stFileInfo;
    return 0;
}

QO_S32 BLURAY_DEMUXER_Invoke(QO_HANDLE fmtHandle, QO_U32 u32InvokeId, void *pArg)
{
    (void)pArg;
    BLURAY_DEMUXER_MEMBER_S *member = memberOf(fmtHandle);
    if (member == NULL) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    if (u32InvokeId == QO_FORMAT_INVOKE_PRE_CLOSE_FILE) {
        member->bCloseFile = QO_TRUE;
    }
    return 0;
}

QO_S32 BLURAY_DEMUXER_Close(QO_HANDLE fmtHandle)
{
    BLURAY_DEMUXER_MEMBER_S *member = memberOf(fmtHandle);
    if (member == NULL) {
        PLAYER_REPORT("null", -1);
        return -1;
    }
    member->bCloseFile = QO_TRUE;
    releaseHeld(member);
    destroyHandle(member);
    return 0;
}

} // extern "C"
