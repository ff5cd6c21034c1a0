/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The Blu-ray demuxer: its handle, the stream catalogue and the coding maps. */
#ifndef SVR_BLURAYDEC_H
#define SVR_BLURAYDEC_H

#include "bluray_info.h"
#include "orvant_bluray.h"
#include "qo_format_entry.h"
#include "qo_svr_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Holds the state of one demuxer handle and declares the operations on it. Open stores the locator
   and the host's protocol table; FindStream then opens the byte source, reads the title through a
   short-lived disc handle and fills stFileInfo, which GetInfo copies out. Close releases the
   source, the disc record and the handle, which must not be used afterwards. */
typedef struct tagBLURAY_DEMUXER_MEMBER_S {
    QO_HANDLE hUrlHdl;
    /* Room for 1023 characters and the terminator; Open refuses a longer locator rather than
       cutting it. */
    QO_CHAR aszFileUrl[1024];
    QO_S32 s32SeekFrameLen; /* -1: raw chunks; otherwise the armed seek frame's size */
    QO_S64 s64SeekFramePts;
    QO_S32 s32CurStreamIndex;
    QO_BOOL bCloseFile;
    QO_UNF_VCODEC_EXTATTR_U stVPri;
    /* Owned by the handle: allocated in FindStream and kept until Close, though its disc is
       already closed when FindStream returns. */
    BLURAY_INFO_S *blurayinfo;
    /* Borrowed from the host. Open accepts NULL here, FindStream does not. */
    QO_FORMAT_PROTOCOL_FUN_S *pstProtocol;
    QO_FORMAT_FILE_INFO_S stFileInfo;
} BLURAY_DEMUXER_MEMBER_S;

QO_EXPORT int bluray_open(BLURAY_INFO_S *bc, const char *path);

QO_EXPORT int BlurayGetWH(QO_U8 videoFormat, QO_U16 *width, QO_U16 *height);
QO_EXPORT int BlurayGetVideoFormatID(QO_U8 coding_type, QO_U32 *coding_id);
QO_EXPORT int BlurayGetAudioFormatID(QO_U8 coding_type, QO_U32 *coding_id);
QO_EXPORT int BlurayGetSubFormatID(QO_U8 coding_type, QO_FORMAT_SUBTITLE_DATA_TYPE_E *coding_id);
QO_EXPORT int BlurayGetVideoFps(QO_U8 fps_type, QO_U16 *fpsInteger, QO_U16 *fpsDecimal);
QO_EXPORT int BlurayGetAudioRate(QO_U8 fps_type, QO_U32 *audioRate);
QO_EXPORT int BlurayGetAudioChanNum(QO_U8 format, QO_U16 *chanNum);

/* The demuxer table's operations, for the descriptor; the host reaches them
 * only through it. */
QO_S32 BLURAY_DEMUXER_Find(const QO_CHAR *pszFileName, const QO_FORMAT_PROTOCOL_FUN_S *pstProtocol);
QO_S32 BLURAY_DEMUXER_Open(const QO_CHAR *pszFileName, const QO_FORMAT_PROTOCOL_FUN_S *pstProtocol,
                           QO_HANDLE *pFmtHandle);
/* Refused while a source or disc record is held; a failed call releases both, so it may be
   repeated. */
QO_S32 BLURAY_DEMUXER_FindStream(QO_HANDLE fmtHandle, void *pArg);
QO_S32 BLURAY_DEMUXER_GetInfo(QO_HANDLE fmtHandle, QO_FORMAT_FILE_INFO_S *pstFmtInfo);
QO_S32 BLURAY_DEMUXER_Read(QO_HANDLE fmtHandle, QO_FORMAT_FRAME_S *pstFmtFrame);
QO_S32 BLURAY_DEMUXER_Free(QO_HANDLE fmtHandle, QO_FORMAT_FRAME_S *pstFmtFrame);
QO_S32 BLURAY_DEMUXER_Invoke(QO_HANDLE fmtHandle, QO_U32 u32InvokeId, void *pArg);
QO_S32 BLURAY_DEMUXER_SeekPts(QO_HANDLE fmtHandle, QO_S32 s32StreamIndex, QO_S64 s64Pts, QO_FORMAT_SEEK_FLAG_E eFlag);
QO_S64 BLURAY_DEMUXER_SeekPos(QO_HANDLE fmtHandle, QO_S64 s64Pos, QO_S32 s32Whence);
QO_S32 BLURAY_DEMUXER_Close(QO_HANDLE fmtHandle);

#ifdef __cplusplus
}
#endif

#endif /* SVR_BLURAYDEC_H */
