// SPDX-License-Identifier: LGPL-2.1-or-later
// The demuxer's time seek and byte seek, passed to the byte source.
#include "svr_bluraydec.h"

#include "demuxer/internal.h"

namespace {

constexpr const char kModuleName[] = "svr_bluraydec";

constexpr QO_S32 kSeekFrameSize = 0x100000;

} // namespace

extern "C" {

QO_S32 BLURAY_DEMUXER_SeekPts(QO_HANDLE fmtHandle, QO_S32 s32StreamIndex, QO_S64 s64Pts, QO_FORMAT_SEEK_FLAG_E eFlag)
{
    BLURAY_DEMUXER_MEMBER_S *member = memberOf(fmtHandle);
    if (member == NULL) {
        PLAYER_REPORT("null", -1);
        return -1;
    }
    if (member->bCloseFile == QO_TRUE) {
        return -1;
    }
    if (s64Pts < 0) {
        PLAYER_LOG(const_cast<QO_CHAR *>("seek pts %lld < 0, seek fail!"), s64Pts);
        return -1;
    }
    // A target past the end asks for the last millisecond of the title.
    if (s64Pts > member->stFileInfo.s64Duration) {
        s64Pts = member->stFileInfo.s64Duration - 1;
    }
    if (!offersSlots(member, &QO_FORMAT_PROTOCOL_FUN_S::url_read_seek, &QO_FORMAT_PROTOCOL_FUN_S::url_seek)) {
        return -1;
    }
    QO_S64 currpos = tellSource(member);
    QO_S32 s32Ret = timeSeekSource(member, s32StreamIndex, s64Pts, eFlag);
    if (s32Ret < 0) {
        seekSource(member, currpos, kSeekSet);
        member->s32SeekFrameLen = -1;
        return s32Ret;
    }
    member->s32SeekFrameLen = kSeekFrameSize;
    member->s64SeekFramePts = s64Pts;
    member->s32CurStreamIndex = s32StreamIndex;
    return s32Ret;
}

QO_S64 BLURAY_DEMUXER_SeekPos(QO_HANDLE fmtHandle, QO_S64 s64Pos, QO_S32 s32Whence)
{
    BLURAY_DEMUXER_MEMBER_S *member = memberOf(fmtHandle);
    if (member == NULL) {
        PLAYER_REPORT("null", -1);
        return -1;
    }
    if (member->bCloseFile == QO_TRUE) {
        return -2;
    }
    // The title size bounds the raw value, whatever the origin.
    if (s64Pos > member->stFileInfo.s64FileSize) {
        return -1;
    }
    QO_S64 s64Ret = seekSource(member, s64Pos, s32Whence);
    bool positionQuery = s32Whence == kSeekCur && s64Pos == 0;
    if (s64Ret >= 0 && !positionQuery) {
        // An armed seek frame belongs to the time seek's landing point, not
        // to the bytes the reader was moved to.
        member->s32SeekFrameLen = -1;
        member->s64SeekFramePts = 0;
    }
    return s64Ret;
}

} // extern "C"
