/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The host records' binary layout, written once: every row gives the figure
 * of the 32-bit ARM EABI target and of the x86-64 build.
 *   LAYOUT_OFFSET(record, member, arm, x86_64)  offsetof
 *   LAYOUT_S64(record, member, arm, x86_64)     offsetof of a QO_S64, which
 *                                               must also be a multiple of 8
 *   LAYOUT_SIZE(record, arm, x86_64)            sizeof
 * qo_layout_check.h turns the rows into compile-time checks; a test turns
 * them into rows of its own. */
#ifndef QO_LAYOUT_TABLE_H
#define QO_LAYOUT_TABLE_H

#include "qo_bluray_ext.h"
#include "qo_svr_format.h"

/* Expands to one call of a caller-supplied macro per row, with nothing between the calls, so each
   macro passed in must bring its own semicolon or comma. The figures depend on each other: a
   record that grows also moves the rows of records that embed it, as 3120 + 5 * 5176 = 29000 for
   QO_FORMAT_FILE_INFO_S on ARM. Padding counts too: in QO_FORMAT_FRAME_S, u32FrameHeaderLen ends
   at 28 on ARM and 36 on x86-64, so s64Pts moves up to 32 and 40. Every row but the last needs its
   trailing backslash, or the list ends there. */
#define QO_LAYOUT_ROWS(LAYOUT_OFFSET, LAYOUT_S64, LAYOUT_SIZE)              \
    LAYOUT_SIZE(QO_HANDLE, 4, 8)                                            \
    LAYOUT_SIZE(QO_FORMAT_LIB_VERSION_S, 4, 4)                              \
    LAYOUT_OFFSET(QO_FORMAT_LIB_VERSION_S, u8Step, 3, 3)                    \
                                                                            \
    LAYOUT_OFFSET(QO_FORMAT_S, pszDllName, 0, 0)                            \
    LAYOUT_OFFSET(QO_FORMAT_S, pszFormatName, 4, 8)                         \
    LAYOUT_OFFSET(QO_FORMAT_S, pszProtocolName, 8, 16)                      \
    LAYOUT_OFFSET(QO_FORMAT_S, stLibVersion, 12, 24)                        \
    LAYOUT_OFFSET(QO_FORMAT_S, pszFmtDesc, 16, 32)                          \
    LAYOUT_OFFSET(QO_FORMAT_S, u32Merit, 20, 40)                            \
    LAYOUT_OFFSET(QO_FORMAT_S, stDemuxerFun, 24, 48)                        \
    LAYOUT_OFFSET(QO_FORMAT_S, stProtocolFun, 64, 128)                      \
    LAYOUT_OFFSET(QO_FORMAT_S, next, 92, 184)                               \
    LAYOUT_OFFSET(QO_FORMAT_S, pDllModule, 96, 192)                         \
    LAYOUT_OFFSET(QO_FORMAT_S, u32PrivateData, 100, 200)                    \
    LAYOUT_SIZE(QO_FORMAT_S, 104, 208)                                      \
                                                                            \
    LAYOUT_OFFSET(QO_FORMAT_DEMUXER_FUN_S, fmt_find, 0, 0)                  \
    LAYOUT_OFFSET(QO_FORMAT_DEMUXER_FUN_S, fmt_seek_pos, 32, 64)            \
    LAYOUT_OFFSET(QO_FORMAT_DEMUXER_FUN_S, fmt_close, 36, 72)               \
    LAYOUT_SIZE(QO_FORMAT_DEMUXER_FUN_S, 40, 80)                            \
    LAYOUT_OFFSET(QO_FORMAT_PROTOCOL_FUN_S, url_read_seek, 20, 40)          \
    LAYOUT_OFFSET(QO_FORMAT_PROTOCOL_FUN_S, url_invoke, 24, 48)             \
    LAYOUT_SIZE(QO_FORMAT_PROTOCOL_FUN_S, 28, 56)                           \
                                                                            \
    LAYOUT_OFFSET(QO_FORMAT_FRAME_S, eType, 0, 0)                           \
    LAYOUT_OFFSET(QO_FORMAT_FRAME_S, s32StreamIndex, 4, 4)                  \
    LAYOUT_OFFSET(QO_FORMAT_FRAME_S, bKeyFrame, 8, 8)                       \
    LAYOUT_OFFSET(QO_FORMAT_FRAME_S, u32Len, 12, 12)                        \
    LAYOUT_OFFSET(QO_FORMAT_FRAME_S, pu8Addr, 16, 16)                       \
    LAYOUT_OFFSET(QO_FORMAT_FRAME_S, pu8FrameHeader, 20, 24)                \
    LAYOUT_OFFSET(QO_FORMAT_FRAME_S, u32FrameHeaderLen, 24, 32)             \
    LAYOUT_S64(QO_FORMAT_FRAME_S, s64Pts, 32, 40)                           \
    LAYOUT_S64(QO_FORMAT_FRAME_S, s64Pos, 40, 48)                           \
    LAYOUT_OFFSET(QO_FORMAT_FRAME_S, u32Duration, 48, 56)                   \
    LAYOUT_OFFSET(QO_FORMAT_FRAME_S, u32UserData, 52, 60)                   \
    LAYOUT_SIZE(QO_FORMAT_FRAME_S, 56, 64)                                  \
                                                                            \
    LAYOUT_OFFSET(QO_FORMAT_VID_INFO_S, u32Format, 4, 4)                    \
    LAYOUT_OFFSET(QO_FORMAT_VID_INFO_S, u16Width, 8, 8)                     \
    LAYOUT_OFFSET(QO_FORMAT_VID_INFO_S, u16FpsDecimal, 14, 14)              \
    LAYOUT_OFFSET(QO_FORMAT_VID_INFO_S, u32ExtradataSize, 20, 20)           \
    LAYOUT_S64(QO_FORMAT_VID_INFO_S, s64Duration, 24, 24)                   \
    LAYOUT_OFFSET(QO_FORMAT_VID_INFO_S, pu8Extradata, 32, 32)               \
    LAYOUT_OFFSET(QO_FORMAT_VID_INFO_S, pCodecContext, 36, 40)              \
    LAYOUT_SIZE(QO_FORMAT_VID_INFO_S, 40, 48)                               \
                                                                            \
    LAYOUT_OFFSET(QO_FORMAT_AUD_INFO_S, u32SampleRate, 12, 12)              \
    LAYOUT_OFFSET(QO_FORMAT_AUD_INFO_S, u16Channels, 18, 18)                \
    LAYOUT_OFFSET(QO_FORMAT_AUD_INFO_S, bBigEndian, 28, 28)                 \
    LAYOUT_OFFSET(QO_FORMAT_AUD_INFO_S, aszAudLang, 32, 32)                 \
    LAYOUT_OFFSET(QO_FORMAT_AUD_INFO_S, u32ExtradataSize, 36, 36)           \
    LAYOUT_S64(QO_FORMAT_AUD_INFO_S, s64Duration, 40, 40)                   \
    LAYOUT_OFFSET(QO_FORMAT_AUD_INFO_S, pu8Extradata, 48, 48)               \
    LAYOUT_OFFSET(QO_FORMAT_AUD_INFO_S, pCodecContext, 52, 56)              \
    LAYOUT_OFFSET(QO_FORMAT_AUD_INFO_S, s32SubStreamID, 56, 64)             \
    LAYOUT_SIZE(QO_FORMAT_AUD_INFO_S, 64, 72)                               \
                                                                            \
    LAYOUT_OFFSET(QO_FORMAT_SUBTITLE_INFO_S, eSubtitileType, 8, 8)          \
    LAYOUT_OFFSET(QO_FORMAT_SUBTITLE_INFO_S, aszSubTitleName, 12, 12)       \
    LAYOUT_OFFSET(QO_FORMAT_SUBTITLE_INFO_S, u16OriginalFrameWidth, 44, 44) \
    LAYOUT_OFFSET(QO_FORMAT_SUBTITLE_INFO_S, u16VerScale, 50, 50)           \
    LAYOUT_OFFSET(QO_FORMAT_SUBTITLE_INFO_S, u32ExtradataSize, 52, 52)      \
    LAYOUT_OFFSET(QO_FORMAT_SUBTITLE_INFO_S, pu8Extradata, 56, 56)          \
    LAYOUT_OFFSET(QO_FORMAT_SUBTITLE_INFO_S, u32SubTitleCodeType, 60, 64)   \
    LAYOUT_OFFSET(QO_FORMAT_SUBTITLE_INFO_S, aszSubtType, 64, 68)           \
    LAYOUT_SIZE(QO_FORMAT_SUBTITLE_INFO_S, 96, 104)                         \
                                                                            \
    LAYOUT_OFFSET(QO_FORMAT_PROGRAM_INFO_S, stVidStream, 0, 0)              \
    LAYOUT_OFFSET(QO_FORMAT_PROGRAM_INFO_S, u32AudStreamNum, 40, 48)        \
    LAYOUT_OFFSET(QO_FORMAT_PROGRAM_INFO_S, astAudStream, 48, 56)           \
    LAYOUT_OFFSET(QO_FORMAT_PROGRAM_INFO_S, u32SubTitleNum, 2096, 2360)     \
    LAYOUT_OFFSET(QO_FORMAT_PROGRAM_INFO_S, astSubTitle, 2100, 2368)        \
    LAYOUT_SIZE(QO_FORMAT_PROGRAM_INFO_S, 5176, 5696)                       \
                                                                            \
    LAYOUT_OFFSET(QO_FORMAT_FILE_INFO_S, eStreamType, 0, 0)                 \
    LAYOUT_S64(QO_FORMAT_FILE_INFO_S, s64FileSize, 8, 8)                    \
    LAYOUT_S64(QO_FORMAT_FILE_INFO_S, s64StartTime, 16, 16)                 \
    LAYOUT_S64(QO_FORMAT_FILE_INFO_S, s64Duration, 24, 24)                  \
    LAYOUT_OFFSET(QO_FORMAT_FILE_INFO_S, u32Bps, 32, 32)                    \
    LAYOUT_OFFSET(QO_FORMAT_FILE_INFO_S, aszFileName, 36, 36)               \
    LAYOUT_OFFSET(QO_FORMAT_FILE_INFO_S, aszComments, 2596, 2596)           \
    LAYOUT_OFFSET(QO_FORMAT_FILE_INFO_S, aszTime, 3108, 3108)               \
    LAYOUT_OFFSET(QO_FORMAT_FILE_INFO_S, u32ProgramNum, 3116, 3116)         \
    LAYOUT_OFFSET(QO_FORMAT_FILE_INFO_S, astProgramInfo, 3120, 3120)        \
    LAYOUT_SIZE(QO_FORMAT_FILE_INFO_S, 29000, 31600)                        \
                                                                            \
    LAYOUT_OFFSET(QO_UNF_VCODEC_VC1_ATTR_S, u32CodecVersion, 4, 4)          \
    LAYOUT_SIZE(QO_UNF_VCODEC_VC1_ATTR_S, 8, 8)                             \
    LAYOUT_SIZE(QO_UNF_VCODEC_EXTATTR_U, 8, 8)                              \
                                                                            \
    LAYOUT_OFFSET(BLURAY_STREAM_INFO_S, coding_type, 2, 2)                  \
    LAYOUT_OFFSET(BLURAY_STREAM_INFO_S, char_code, 7, 7)                    \
    LAYOUT_OFFSET(BLURAY_STREAM_INFO_S, lang, 8, 8)                         \
    LAYOUT_SIZE(BLURAY_STREAM_INFO_S, 12, 12)                               \
    LAYOUT_OFFSET(BLURAY_PROGRAMME_INFO_S, streaminfos, 4, 8)               \
    LAYOUT_SIZE(BLURAY_PROGRAMME_INFO_S, 8, 16)

#endif /* QO_LAYOUT_TABLE_H */
