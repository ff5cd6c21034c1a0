/* Compile-time guard of the host records' binary layout: natural alignment,
 * every QO_S64 at a multiple of 8, no packing. The figures are those of the
 * 32-bit ARM EABI target and of the x86-64 development build; any other
 * 32-bit ABI that aligns 64-bit members to 4 bytes (i386) fails here, as it
 * would break the interface with the host. Include after the host headers. */
#ifndef QO_LAYOUT_CHECK_H
#define QO_LAYOUT_CHECK_H

#include <stddef.h>
#ifndef __cplusplus
#include <assert.h>
#endif

#include "qo_svr_format.h"

static_assert(sizeof(QO_U8) == 1 && sizeof(QO_U16) == 2 && sizeof(QO_U32) == 4, "fixed-width types");
static_assert(sizeof(QO_S32) == 4 && sizeof(QO_S64) == 8 && sizeof(QO_CHAR) == 1, "fixed-width types");
static_assert(sizeof(QO_BOOL) == 4 && sizeof(QO_FORMAT_DATA_TYPE_E) == 4, "enumerations are 32-bit");
static_assert(sizeof(QO_FORMAT_LIB_VERSION_S) == 4, "QO_FORMAT_LIB_VERSION_S");
static_assert(sizeof(QO_UNF_VCODEC_EXTATTR_U) == sizeof(QO_UNF_VCODEC_VC1_ATTR_S), "QO_UNF_VCODEC_EXTATTR_U");
static_assert(sizeof(QO_UNF_VCODEC_VC1_ATTR_S) == 8, "QO_UNF_VCODEC_VC1_ATTR_S");

#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit ARM EABI */
static_assert(sizeof(QO_HANDLE) == 4, "QO_HANDLE");

static_assert(offsetof(QO_FORMAT_FRAME_S, u32FrameHeaderLen) == 24, "QO_FORMAT_FRAME_S");
static_assert(offsetof(QO_FORMAT_FRAME_S, s64Pts) == 32, "QO_FORMAT_FRAME_S: padding after u32FrameHeaderLen");
static_assert(offsetof(QO_FORMAT_FRAME_S, s64Pos) == 40, "QO_FORMAT_FRAME_S");
static_assert(offsetof(QO_FORMAT_FRAME_S, u32UserData) == 52, "QO_FORMAT_FRAME_S");
static_assert(sizeof(QO_FORMAT_FRAME_S) == 56, "QO_FORMAT_FRAME_S");

static_assert(offsetof(QO_FORMAT_VID_INFO_S, s64Duration) == 24, "QO_FORMAT_VID_INFO_S");
static_assert(offsetof(QO_FORMAT_VID_INFO_S, pCodecContext) == 36, "QO_FORMAT_VID_INFO_S");
static_assert(sizeof(QO_FORMAT_VID_INFO_S) == 40, "QO_FORMAT_VID_INFO_S");

static_assert(offsetof(QO_FORMAT_AUD_INFO_S, aszAudLang) == 32, "QO_FORMAT_AUD_INFO_S");
static_assert(offsetof(QO_FORMAT_AUD_INFO_S, s64Duration) == 40, "QO_FORMAT_AUD_INFO_S");
static_assert(offsetof(QO_FORMAT_AUD_INFO_S, s32SubStreamID) == 56, "QO_FORMAT_AUD_INFO_S");
static_assert(sizeof(QO_FORMAT_AUD_INFO_S) == 64, "QO_FORMAT_AUD_INFO_S: padding at the end");

static_assert(offsetof(QO_FORMAT_SUBTITLE_INFO_S, aszSubTitleName) == 12, "QO_FORMAT_SUBTITLE_INFO_S");
static_assert(offsetof(QO_FORMAT_SUBTITLE_INFO_S, pu8Extradata) == 56, "QO_FORMAT_SUBTITLE_INFO_S");
static_assert(offsetof(QO_FORMAT_SUBTITLE_INFO_S, aszSubtType) == 64, "QO_FORMAT_SUBTITLE_INFO_S");
static_assert(sizeof(QO_FORMAT_SUBTITLE_INFO_S) == 96, "QO_FORMAT_SUBTITLE_INFO_S");

static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, u32AudStreamNum) == 40, "QO_FORMAT_PROGRAM_INFO_S");
static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, astAudStream) == 48, "QO_FORMAT_PROGRAM_INFO_S: padding after u32AudStreamNum");
static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, u32SubTitleNum) == 2096, "QO_FORMAT_PROGRAM_INFO_S");
static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, astSubTitle) == 2100, "QO_FORMAT_PROGRAM_INFO_S");
static_assert(sizeof(QO_FORMAT_PROGRAM_INFO_S) == 5176, "QO_FORMAT_PROGRAM_INFO_S: padding at the end");

static_assert(offsetof(QO_FORMAT_FILE_INFO_S, s64FileSize) == 8, "QO_FORMAT_FILE_INFO_S: padding after eStreamType");
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, u32Bps) == 32, "QO_FORMAT_FILE_INFO_S");
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, aszFileName) == 36, "QO_FORMAT_FILE_INFO_S");
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, u32ProgramNum) == 3116, "QO_FORMAT_FILE_INFO_S");
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, astProgramInfo) == 3120, "QO_FORMAT_FILE_INFO_S");
static_assert(sizeof(QO_FORMAT_FILE_INFO_S) == 29000, "QO_FORMAT_FILE_INFO_S");

static_assert(sizeof(QO_FORMAT_PROTOCOL_FUN_S) == 28, "QO_FORMAT_PROTOCOL_FUN_S");
static_assert(sizeof(QO_FORMAT_DEMUXER_FUN_S) == 40, "QO_FORMAT_DEMUXER_FUN_S");
static_assert(offsetof(QO_FORMAT_S, stLibVersion) == 12, "QO_FORMAT_S");
static_assert(offsetof(QO_FORMAT_S, u32Merit) == 20, "QO_FORMAT_S");
static_assert(offsetof(QO_FORMAT_S, stDemuxerFun) == 24, "QO_FORMAT_S");
static_assert(offsetof(QO_FORMAT_S, stProtocolFun) == 64, "QO_FORMAT_S");
static_assert(offsetof(QO_FORMAT_S, next) == 92, "QO_FORMAT_S");
static_assert(offsetof(QO_FORMAT_S, u32PrivateData) == 100, "QO_FORMAT_S");
static_assert(sizeof(QO_FORMAT_S) == 104, "QO_FORMAT_S");
#else
/* x86-64: pointers and the widened QO_HANDLE are 8 bytes */
static_assert(sizeof(QO_HANDLE) == 8, "QO_HANDLE");

static_assert(offsetof(QO_FORMAT_FRAME_S, u32FrameHeaderLen) == 32, "QO_FORMAT_FRAME_S");
static_assert(offsetof(QO_FORMAT_FRAME_S, s64Pts) == 40, "QO_FORMAT_FRAME_S: padding after u32FrameHeaderLen");
static_assert(offsetof(QO_FORMAT_FRAME_S, s64Pos) == 48, "QO_FORMAT_FRAME_S");
static_assert(offsetof(QO_FORMAT_FRAME_S, u32UserData) == 60, "QO_FORMAT_FRAME_S");
static_assert(sizeof(QO_FORMAT_FRAME_S) == 64, "QO_FORMAT_FRAME_S");

static_assert(offsetof(QO_FORMAT_VID_INFO_S, s64Duration) == 24, "QO_FORMAT_VID_INFO_S");
static_assert(offsetof(QO_FORMAT_VID_INFO_S, pCodecContext) == 40, "QO_FORMAT_VID_INFO_S");
static_assert(sizeof(QO_FORMAT_VID_INFO_S) == 48, "QO_FORMAT_VID_INFO_S");

static_assert(offsetof(QO_FORMAT_AUD_INFO_S, aszAudLang) == 32, "QO_FORMAT_AUD_INFO_S");
static_assert(offsetof(QO_FORMAT_AUD_INFO_S, s64Duration) == 40, "QO_FORMAT_AUD_INFO_S");
static_assert(offsetof(QO_FORMAT_AUD_INFO_S, s32SubStreamID) == 64, "QO_FORMAT_AUD_INFO_S");
static_assert(sizeof(QO_FORMAT_AUD_INFO_S) == 72, "QO_FORMAT_AUD_INFO_S: padding at the end");

static_assert(offsetof(QO_FORMAT_SUBTITLE_INFO_S, aszSubTitleName) == 12, "QO_FORMAT_SUBTITLE_INFO_S");
static_assert(offsetof(QO_FORMAT_SUBTITLE_INFO_S, pu8Extradata) == 56, "QO_FORMAT_SUBTITLE_INFO_S");
static_assert(offsetof(QO_FORMAT_SUBTITLE_INFO_S, aszSubtType) == 68, "QO_FORMAT_SUBTITLE_INFO_S");
static_assert(sizeof(QO_FORMAT_SUBTITLE_INFO_S) == 104, "QO_FORMAT_SUBTITLE_INFO_S");

static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, u32AudStreamNum) == 48, "QO_FORMAT_PROGRAM_INFO_S");
static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, astAudStream) == 56, "QO_FORMAT_PROGRAM_INFO_S: padding after u32AudStreamNum");
static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, u32SubTitleNum) == 2360, "QO_FORMAT_PROGRAM_INFO_S");
static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, astSubTitle) == 2368, "QO_FORMAT_PROGRAM_INFO_S");
static_assert(sizeof(QO_FORMAT_PROGRAM_INFO_S) == 5696, "QO_FORMAT_PROGRAM_INFO_S");

static_assert(offsetof(QO_FORMAT_FILE_INFO_S, s64FileSize) == 8, "QO_FORMAT_FILE_INFO_S: padding after eStreamType");
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, u32Bps) == 32, "QO_FORMAT_FILE_INFO_S");
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, aszFileName) == 36, "QO_FORMAT_FILE_INFO_S");
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, u32ProgramNum) == 3116, "QO_FORMAT_FILE_INFO_S");
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, astProgramInfo) == 3120, "QO_FORMAT_FILE_INFO_S");
static_assert(sizeof(QO_FORMAT_FILE_INFO_S) == 31600, "QO_FORMAT_FILE_INFO_S");

static_assert(sizeof(QO_FORMAT_PROTOCOL_FUN_S) == 56, "QO_FORMAT_PROTOCOL_FUN_S");
static_assert(sizeof(QO_FORMAT_DEMUXER_FUN_S) == 80, "QO_FORMAT_DEMUXER_FUN_S");
static_assert(offsetof(QO_FORMAT_S, stLibVersion) == 24, "QO_FORMAT_S");
static_assert(offsetof(QO_FORMAT_S, u32Merit) == 40, "QO_FORMAT_S");
static_assert(offsetof(QO_FORMAT_S, stDemuxerFun) == 48, "QO_FORMAT_S");
static_assert(offsetof(QO_FORMAT_S, stProtocolFun) == 128, "QO_FORMAT_S");
static_assert(offsetof(QO_FORMAT_S, next) == 184, "QO_FORMAT_S");
static_assert(offsetof(QO_FORMAT_S, u32PrivateData) == 200, "QO_FORMAT_S");
static_assert(sizeof(QO_FORMAT_S) == 208, "QO_FORMAT_S");
#endif

#endif /* QO_LAYOUT_CHECK_H */
