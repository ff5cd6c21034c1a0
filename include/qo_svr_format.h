/* SPDX-License-Identifier: LGPL-2.1-or-later */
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
    QO_FORMAT_DATA_TYPE_E eType; /* QO_FORMAT_DATA_RAW: raw chunk; QO_FORMAT_DATA_VID: seek frame */
    QO_S32 s32StreamIndex;       /* raw chunk 0; seek frame: the sought PID, -1 when it gathered nothing */
    QO_BOOL bKeyFrame;           /* QO_TRUE for a seek frame */
    QO_U32 u32Len;               /* valid bytes at pu8Addr */
    QO_U8 *pu8Addr;              /* the plug-in's buffer until the frame goes back to fmt_free */
    QO_U8 *pu8FrameHeader;       /* not written by the read */
    QO_U32 u32FrameHeaderLen;    /* not written by the read */
    QO_S64 s64Pts;               /* ms: a seek frame carries the asked time */
    QO_S64 s64Pos;               /* not written by the read */
    QO_U32 u32Duration;
    QO_U32 u32UserData; /* the host's; not written by the read */
} QO_FORMAT_FRAME_S;

typedef struct qoFORMAT_VID_INFO_S {
    QO_S32 s32StreamIndex; /* the PID; -1: the programme has no video */
    QO_U32 u32Format;      /* a QO_UNF_VCODEC_TYPE_E */
    QO_U16 u16Width;
    QO_U16 u16Height;
    QO_U16 u16FpsInteger; /* 23.976 fps: 23 and 976 */
    QO_U16 u16FpsDecimal;
    QO_U32 u32Bps;
    QO_U32 u32ExtradataSize;
    QO_S64 s64Duration;
    QO_U8 *pu8Extradata; /* VC-1: points into the demuxer handle, valid until fmt_close */
    void *pCodecContext;
} QO_FORMAT_VID_INFO_S;

typedef struct qoFORMAT_AUD_INFO_S {
    QO_S32 s32StreamIndex; /* the PID (an AC-3 core of TrueHD: a synthetic id) */
    QO_U32 u32Format;      /* a QO_AUDIO_FORMAT_E */
    QO_U32 u32Version;
    QO_U32 u32SampleRate; /* Hz; 0 when unknown */
    QO_U16 u16BitPerSample;
    QO_U16 u16Channels;
    QO_U32 u32BlockAlign;
    QO_U32 u32Bps;
    QO_BOOL bBigEndian;
    QO_CHAR aszAudLang[4]; /* three-letter language code */
    QO_U32 u32ExtradataSize;
    QO_S64 s64Duration;
    QO_U8 *pu8Extradata;
    void *pCodecContext;
    QO_S32 s32SubStreamID; /* TrueHD: the stream index of its AC-3 core; else -1 */
} QO_FORMAT_AUD_INFO_S;

typedef struct qoFORMAT_SUBTITLE_INFO_S {
    QO_S32 s32StreamIndex; /* the PID */
    QO_BOOL bExtSubTitle;
    QO_FORMAT_SUBTITLE_DATA_TYPE_E eSubtitileType;
    QO_CHAR aszSubTitleName[32]; /* the three-letter language code */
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
    QO_U32 u32AudStreamNum; /* valid entries of astAudStream, at most 32 */
    QO_FORMAT_AUD_INFO_S astAudStream[32];
    QO_U32 u32SubTitleNum; /* valid entries of astSubTitle, at most 32 */
    QO_FORMAT_SUBTITLE_INFO_S astSubTitle[32];
} QO_FORMAT_PROGRAM_INFO_S;

typedef struct qoFORMAT_FILE_INFO_S {
    QO_FORMAT_STREAM_TYPE_E eStreamType; /* QO_FORMAT_STREAM_TS */
    QO_S64 s64FileSize;                  /* bytes of the selected title */
    QO_S64 s64StartTime;                 /* ms */
    QO_S64 s64Duration;                  /* ms */
    QO_U32 u32Bps;
    QO_CHAR aszFileName[512]; /* the locator */
    QO_CHAR aszAlbum[512];
    QO_CHAR aszTitle[512];
    QO_CHAR aszArtist[512];
    QO_CHAR aszGenre[512];
    QO_CHAR aszComments[512];
    QO_CHAR aszTime[8];
    QO_U32 u32ProgramNum; /* valid entries of astProgramInfo, 1 to 5 */
    QO_FORMAT_PROGRAM_INFO_S astProgramInfo[5];
} QO_FORMAT_FILE_INFO_S;

/* The byte source: the title as one seekable transport stream. A host
 * needs it only to hand it to fmt_open; the demuxer calls it. */
typedef struct qoFORMAT_PROTOCOL_FUN_S {
    /* 0 when the URL is served, -1 when not */
    QO_S32 (*url_find)(const QO_CHAR *pszUrl);
    /* stores the new handle through pUrlHandle; released by url_close */
    QO_S32 (*url_open)(const QO_CHAR *pszUrl, QO_FORMAT_URL_OPENFLAG_E eFlag, QO_HANDLE *pUrlHandle);
    /* bytes read, at most s32Size (fewer near the end of the title); -1 once
     * the whole title has been read, and on failure; 0 when asked for 0 bytes */
    QO_S32 (*url_read)(QO_HANDLE urlHandle, QO_U8 *pu8Buf, QO_S32 s32Size);
    /* s32Whence 0, 1, 2 as SEEK_SET, SEEK_CUR, SEEK_END; answers the new
     * position, -1 for a target before the start or another s32Whence */
    QO_S64 (*url_seek)(QO_HANDLE urlHandle, QO_S64 s64Offsets, QO_S32 s32Whence);
    QO_S32 (*url_close)(QO_HANDLE urlHandle);
    /* time seek: s32StreamIndex a PID, s64Timestamp in ms; 0 when moved, -1
     * (nothing moved) where the disc library finds no key frame, as at the
     * end of the title */
    QO_S32(*url_read_seek)
    (QO_HANDLE urlHandle, QO_S32 s32StreamIndex, QO_S64 s64Timestamp, QO_FORMAT_SEEK_FLAG_E eFlags);
    /* NULL in this plug-in */
    QO_S32 (*url_invoke)(QO_HANDLE urlHandle, QO_U32 u32InvokeId, void *pArg);
} QO_FORMAT_PROTOCOL_FUN_S;

/* The demuxer; the calling order is in qo_format_entry.h. Every slot answers
 * -1 for a failure or a NULL argument, but for fmt_open's pstProtocol and
 * the -2 of fmt_read and fmt_seek_pos below. */
typedef struct qoFORMAT_DEMUXER_FUN_S {
    /* 0 when the URL is served, -1 when not; pstProtocol is not looked at */
    QO_S32 (*fmt_find)(const QO_CHAR *pszFileName, const QO_FORMAT_PROTOCOL_FUN_S *pstProtocol);
    /* keeps pstProtocol, which must stay valid until fmt_close; opens nothing
     * yet, so a NULL pstProtocol is accepted (0) and fmt_find_stream refuses it */
    QO_S32 (*fmt_open)(const QO_CHAR *pszFileName, const QO_FORMAT_PROTOCOL_FUN_S *pstProtocol, QO_HANDLE *pFmtHandle);
    /* once, first: opens the byte source (the demuxer's) and the catalogue;
     * pArg is not looked at (NULL); -1 for a second call */
    QO_S32 (*fmt_find_stream)(QO_HANDLE fmtHandle, void *pArg);
    /* copies the catalogue into the host's record */
    QO_S32 (*fmt_getinfo)(QO_HANDLE fmtHandle, QO_FORMAT_FILE_INFO_S *pstFmtInfo);
    /* 0: a frame was delivered; -2: the end of the title (or closing); -1: failure */
    QO_S32 (*fmt_read)(QO_HANDLE fmtHandle, QO_FORMAT_FRAME_S *pstFmtFrame);
    /* once per delivered frame: frees its buffer and zeroes the record */
    QO_S32 (*fmt_free)(QO_HANDLE fmtHandle, QO_FORMAT_FRAME_S *pstFmtFrame);
    /* QO_FORMAT_INVOKE_PRE_CLOSE_FILE: from then on fmt_read and fmt_seek_pos
     * answer -2, fmt_seek_pts -1; other ids are accepted (0) and ignored */
    QO_S32 (*fmt_invoke)(QO_HANDLE fmtHandle, QO_U32 u32InvokeId, void *pArg);
    /* time seek: s32StreamIndex a PID, s64Pts in ms (past the end: the last
     * ms); 0 and the next read delivers the seek frame; -1 for a time below 0
     * or one the byte source cannot seek to, the reader then unmoved */
    QO_S32 (*fmt_seek_pts)(QO_HANDLE fmtHandle, QO_S32 s32StreamIndex, QO_S64 s64Pts, QO_FORMAT_SEEK_FLAG_E eFlag);
    /* byte seek, s32Whence as url_seek's; answers the new position, -1 for a
     * position past the title's size or one url_seek refuses */
    QO_S64 (*fmt_seek_pos)(QO_HANDLE fmtHandle, QO_S64 s64Pos, QO_S32 s32Whence);
    /* closes the byte source and frees the handle, which must not be used again */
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
    QO_FORMAT_PROTOCOL_FUN_S stProtocolFun; /* the table to pass to fmt_open */
    struct qoFORMAT_S *next;                /* the host's */
    void *pDllModule;                       /* the host's */
    QO_U32 u32PrivateData;
} QO_FORMAT_S;

#ifdef __cplusplus
}
#endif

#endif /* QO_SVR_FORMAT_H */
