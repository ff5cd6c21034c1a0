// SPDX-License-Identifier: LGPL-2.1-or-later
// The plug-in descriptor: the one data record the host looks up.
#include "qo_format_entry.h"
#include "svr_bluray.h"
#include "svr_bluraydec.h"

extern "C" {

// Joins two sets of callbacks in one record: the demuxer's own calls, and the byte source's calls,
// whose table a caller passes to fmt_open as the benchmark does. The url_invoke slot is NULL, so
// it must not be called untested. Designated initialisers in C++ have to follow the order in which
// the structure declares its members, so a new entry goes at its declared place, not at the end.
QO_FORMAT_S g_stFormat_entry = {
    .pszDllName = "libbluraydemuxer.so",
    .pszFormatName = "bluraydemuxer",
    .pszProtocolName = "",
    .stLibVersion = {.u8VersionMajor = 1, .u8VersionMinor = 0, .u8Revision = 0, .u8Step = 1},
    .pszFmtDesc = "kestrune demuxer",
    .u32Merit = 0,
    .stDemuxerFun =
        {
            .fmt_find = BLURAY_DEMUXER_Find,
            .fmt_open = BLURAY_DEMUXER_Open,
            .fmt_find_stream = BLURAY_DEMUXER_FindStream,
            .fmt_getinfo = BLURAY_DEMUXER_GetInfo,
            .fmt_read = BLURAY_DEMUXER_Read,
            .fmt_free = BLURAY_DEMUXER_Free,
            .fmt_invoke = BLURAY_DEMUXER_Invoke,
            .fmt_seek_pts = BLURAY_DEMUXER_SeekPts,
            .fmt_seek_pos = BLURAY_DEMUXER_SeekPos,
            .fmt_close = BLURAY_DEMUXER_Close,
        },
    .stProtocolFun =
        {
            .url_find = SVR_BLURAY_Find,
            .url_open = SVR_BLURAY_Open,
            .url_read = SVR_BLURAY_Read,
            .url_seek = SVR_BLURAY_Seek,
            .url_close = SVR_BLURAY_Close,
            .url_read_seek = SVR_BLURAY_ReadSeek,
            .url_invoke = NULL,
        },
    .next = NULL,
    .pDllModule = NULL,
    .u32PrivateData = 1,
};

} // extern "C"
