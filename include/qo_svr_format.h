/* The plug-in descriptor, its two operation tables, and the records and
 * enumerations that the host player and a format plug-in exchange. This is a
 * binary interface: member order and the platform's natural alignment are
 * fixed, nothing may be added or reordered. */
#ifndef QO_SVR_FORMAT_H
#define QO_SVR_FORMAT_H

#include "qo_type.h"
#include "qo_audio_codec.h"
#include "qo_unf_common.h"
#include "qo_unf_avplay.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum qoFORMAT_URL_OPENFLAG_E {
    QO_FORMAT_URL_OPEN_RDONLY = 0,
    QO_FORMAT_URL_OPEN_RDWR = 1,
    QO_FORMAT_URL_OPEN_BUTT = 2
} QO_FORMAT_URL_OPENFLAG_E;

typedef enum qoFORMAT_SEEK_FLAG_E {
    QO_FORMAT_AVSEEK_FLAG_NORMAL = 0,
    QO_FORMAT_AVSEEK_FLAG_BACKWARD = 1,
    QO_FORMAT_AVSEEK_FLAG_BYTE = 2,
    QO_FORMAT_AVSEEK_FLAG_ANY = 3,
    QO_FORMAT_AVSEEK_FLAG_BUTT = 4
} QO_FORMAT_SEEK_FLAG_E;

typedef enum qoFORMAT_DATA_TYPE_E {
    QO_FORMAT_DATA_NULL = 0,
    QO_FORMAT_DATA_AUD = 1,
    QO_FORMAT_DATA_VID = 2,
    QO_FORMAT_DATA_SUB = 3,
    QO_FORMAT_DATA_RAW = 4,
    QO_FORMAT_DATA_BUTT = 5
} QO_FORMAT_DATA_TYPE_E;

typedef enum qoFORMAT_STREAM_TYPE_E {
    QO_FORMAT_STREAM_ES = 0,
    QO_FORMAT_STREAM_TS = 1,
    QO_FORMAT_STREAM_NORMAL = 2,
    QO_FORMAT_STREAM_NET = 3,
    QO_FORMAT_STREAM_LIVE = 4,
    QO_FPRMAT_STREAM_BUTT = 5
} QO_FORMAT_STREAM_TYPE_E;

typedef enum qoFORMAT_SUBTITLE_DATA_TYPE_E {
    QO_FORMAT_SUBTITLE_DATA_TEXT = 0,
    QO_FORMAT_SUBTITLE_DATA_BMP = 1,
    QO_FORMAT_SUBTITLE_DATA_ASS = 2,
    QO_FORMAT_SUBTITLE_DATA_HDMV_PGS = 3,
    QO_FORMAT_SUBTITLE_DATA_BMP_SUB = 4,
    QO_FORMAT_SUBTITLE_DATA_DVB_SUB = 5,
    QO_FORMAT_SUBTITLE_DATA_BUTT = 6
} QO_FORMAT_SUBTITLE_DATA_TYPE_E;

typedef enum qoFORMAT_INVOKE_ID_E {
    QO_FORMAT_INVOKE_PRE_CLOSE_FILE = 0,
    QO_FORMAT_INVOKE_USER_OPE = 1,
    QO_FORMAT_INVOKE_SUB_SET_LANTYPE = 2,
    QO_FORMAT_INVOKE_SUB_SET_CODETYPE = 3,
    QO_FORMAT_INVOKE_GET_METADATA = 4,
    QO_FORMAT_INVOKE_SET_USERDATA = 5,
    QO_FORMAT_INVOKE_CHARSETMGR_FUNC = 6,
    QO_FORMAT_INVOKE_DEST_CODETYPE = 7,
    QO_FORMAT_INVOKE_GET_THUMBNAIL = 8,
    QO_FORMAT_INVOKE_CHECK_VIDEOSUPPORT = 9,
    QO_FORMAT_INVOKE_GET_BANDWIDTH = 10,
    QO_FORMAT_INVOKE_GET_HLS_STREAM_NUM = 11,
    QO_FORMAT_INVOKE_GET_HLS_STREAM_INFO = 12,
    QO_FORMAT_INVOKE_GET_HLS_SEGMENT_INFO = 13,
    QO_FORMAT_INVOKE_GET_HLS_BANDWIDTH = 14,
    QO_FORMAT_INVOKE_SET_HLS_STREAM = 15,
    QO_FORMAT_INVOKE_BUFFER_SETCONFIG = 16,
    QO_FORMAT_INVOKE_BUFFER_GETCONFIG = 17,
    QO_FORMAT_INVOKE_BUFFER_STATUS = 18,
    QO_FORMAT_INVOKE_BUFFER_LAST_PTS = 19,
    QO_FORMAT_INVOKE_BUFFER_SET_MAX_SIZE = 20,
    QO_FORMAT_INVOKE_BUFFER_GET_MAX_SIZE = 21,
    QO_FORMAT_INVOKE_GET_MSG_EVENT = 22,
    QO_FORMAT_INVOKE_GET_FIRST_IFRAME = 23,
    QO_FORMAT_INVOKE_SET_DRM = 24,
    QO_FORMAT_INVOKE_SET_HLS_START_MODE = 25,
    QO_FORMAT_INVOKE_SET_LOCALTIME = 26,
    QO_FORMAT_INVOKE_PROTOCOL_USER = 100,
    QO_FORMAT_INVOKE_BUTT = 101
} QO_FORMAT_INVOKE_ID_E;

typedef struct qoFORMAT_LIB_VERSION_S {
    QO_U8 u8VersionMajor;
    QO_U8 u8VersionMinor;
    QO_U8 u8Revision;
    QO_U8 u8Step;
} QO_FORMAT_LIB_VERSION_S;

typedef struct qoFORMAT_FRAME_S {
    QO_FORMAT_DATA_TYPE_E eType;
    QO_S32 s32StreamIndex;
    QO_BOOL bKeyFrame;
    QO_U32 u32Len;
    QO_U8 *pu8Addr;
    QO_U8 *pu8FrameHeader;
    QO_U32 u32FrameHeaderLen;
    QO_S64 s64Pts;
    QO_S64 s64Pos;
    QO_U32 u32Duration;
    QO_U32 u32UserData;
} QO_FORMAT_FRAME_S;

typedef struct qoFORMAT_VID_INFO_S {
    QO_S32 s32StreamIndex;
    QO_U32 u32Format;
    QO_U16 u16Width;
    QO_U16 u16Height;
    QO_U16 u16FpsInteger;
    QO_U16 u16FpsDecimal;
    QO_U32 u32Bps;
    QO_U32 u32ExtradataSize;
    QO_S64 s64Duration;
    QO_U8 *pu8Extradata;
    void *pCodecContext;
} QO_FORMAT_VID_INFO_S;

typedef struct qoFORMAT_AUD_INFO_S {
    QO_S32 s32StreamIndex;
    QO_U32 u32Format;
    QO_U32 u32Version;
    QO_U32 u32SampleRate;
    QO_U16 u16BitPerSample;
    QO_U16 u16Channels;
    QO_U32 u32BlockAlign;
    QO_U32 u32Bps;
    QO_BOOL bBigEndian;
    QO_CHAR aszAudLang[4];
    QO_U32 u32ExtradataSize;
    QO_S64 s64Duration;
    QO_U8 *pu8Extradata;
    void *pCodecContext;
    QO_S32 s32SubStreamID;
} QO_FORMAT_AUD_INFO_S;

typedef struct qoFORMAT_SUBTITLE_INFO_S {
    QO_S32 s32StreamIndex;
    QO_BOOL bExtSubTitle;
    QO_FORMAT_SUBTITLE_DATA_TYPE_E eSubtitileType;
    QO_CHAR aszSubTitleName[32];
    QO_U16 u16OriginalFrameWidth;
    QO_U16 u16OriginalFrameHeight;
    QO_U16 u16HorScale;
    QO_U16 u16VerScale;
    QO_U32 u32ExtradataSize;
    QO_U8 *pu8Extradata;
    QO_U32 u32SubTitleCodeType;
    QO_CHAR aszSubtType[32];
} QO_FORMAT_SUBTITLE_INFO_S;

typedef struct qoFORMAT_PROGRAM_INFO_S {
    QO_FORMAT_VID_INFO_S stVidStream;
    QO_U32 u32AudStreamNum;
    QO_FORMAT_AUD_INFO_S astAudStream[32];
    QO_U32 u32SubTitleNum;
    QO_FORMAT_SUBTITLE_INFO_S astSubTitle[32];
} QO_FORMAT_PROGRAM_INFO_S;

typedef struct qoFORMAT_FILE_INFO_S {
    QO_FORMAT_STREAM_TYPE_E eStreamType;
    QO_S64 s64FileSize;
    QO_S64 s64StartTime;
    QO_S64 s64Duration;
    QO_U32 u32Bps;
    QO_CHAR aszFileName[512];
    QO_CHAR aszAlbum[512];
    QO_CHAR aszTitle[512];
    QO_CHAR aszArtist[512];
    QO_CHAR aszGenre[512];
    QO_CHAR aszComments[512];
    QO_CHAR aszTime[8];
    QO_U32 u32ProgramNum;
    QO_FORMAT_PROGRAM_INFO_S astProgramInfo[5];
} QO_FORMAT_FILE_INFO_S;

typedef struct qoFORMAT_PROTOCOL_FUN_S {
    QO_S32 (*url_find)(const QO_CHAR *pszUrl);
    QO_S32 (*url_open)(const QO_CHAR *pszUrl, QO_FORMAT_URL_OPENFLAG_E eFlag, QO_HANDLE *pUrlHandle);
    QO_S32 (*url_read)(QO_HANDLE urlHandle, QO_U8 *pu8Buf, QO_S32 s32Size);
    QO_S64 (*url_seek)(QO_HANDLE urlHandle, QO_S64 s64Offsets, QO_S32 s32Whence);
    QO_S32 (*url_close)(QO_HANDLE urlHandle);
    QO_S32 (*url_read_seek)(QO_HANDLE urlHandle, QO_S32 s32StreamIndex, QO_S64 s64Timestamp,
                            QO_FORMAT_SEEK_FLAG_E eFlags);
    QO_S32 (*url_invoke)(QO_HANDLE urlHandle, QO_U32 u32InvokeId, void *pArg);
} QO_FORMAT_PROTOCOL_FUN_S;

typedef struct qoFORMAT_DEMUXER_FUN_S {
    QO_S32 (*fmt_find)(const QO_CHAR *pszFileName, const QO_FORMAT_PROTOCOL_FUN_S *pstProtocol);
    QO_S32 (*fmt_open)(const QO_CHAR *pszFileName, const QO_FORMAT_PROTOCOL_FUN_S *pstProtocol,
                       QO_HANDLE *pFmtHandle);
    QO_S32 (*fmt_find_stream)(QO_HANDLE fmtHandle, void *pArg);
    QO_S32 (*fmt_getinfo)(QO_HANDLE fmtHandle, QO_FORMAT_FILE_INFO_S *pstFmtInfo);
    QO_S32 (*fmt_read)(QO_HANDLE fmtHandle, QO_FORMAT_FRAME_S *pstFmtFrame);
    QO_S32 (*fmt_free)(QO_HANDLE fmtHandle, QO_FORMAT_FRAME_S *pstFmtFrame);
    QO_S32 (*fmt_invoke)(QO_HANDLE fmtHandle, QO_U32 u32InvokeId, void *pArg);
    QO_S32 (*fmt_seek_pts)(QO_HANDLE fmtHandle, QO_S32 s32StreamIndex, QO_S64 s64Pts,
                           QO_FORMAT_SEEK_FLAG_E eFlag);
    QO_S64 (*fmt_seek_pos)(QO_HANDLE fmtHandle, QO_S64 s64Pos, QO_S32 s32Whence);
    QO_S32 (*fmt_close)(QO_HANDLE fmtHandle);
} QO_FORMAT_DEMUXER_FUN_S;

typedef struct qoFORMAT_S {
    const QO_CHAR *pszDllName;
    const QO_CHAR *pszFormatName;
    const QO_CHAR *pszProtocolName;
    const QO_FORMAT_LIB_VERSION_S stLibVersion;
    const QO_CHAR *pszFmtDesc;
    QO_U32 u32Merit;
    QO_FORMAT_DEMUXER_FUN_S stDemuxerFun;
    QO_FORMAT_PROTOCOL_FUN_S stProtocolFun;
    struct qoFORMAT_S *next;
    void *pDllModule;
    QO_U32 u32PrivateData;
} QO_FORMAT_S;

#ifdef __cplusplus
}
#endif

#endif /* QO_SVR_FORMAT_H */
