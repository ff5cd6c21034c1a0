// The demuxer's probe and lifecycle: open, find-stream, get-info, invoke, close.
#include "svr_bluraydec.h"

namespace {
constexpr const char kModuleName[] = "svr_bluraydec";
}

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

// TODO(demuxer): lifecycle.
QO_S32 BLURAY_DEMUXER_Open(const QO_CHAR *, const QO_FORMAT_PROTOCOL_FUN_S *, QO_HANDLE *) { return -1; }
QO_S32 BLURAY_DEMUXER_FindStream(QO_HANDLE, void *) { return -1; }
QO_S32 BLURAY_DEMUXER_GetInfo(QO_HANDLE, QO_FORMAT_FILE_INFO_S *) { return -1; }
QO_S32 BLURAY_DEMUXER_Invoke(QO_HANDLE, QO_U32, void *) { return -1; }
QO_S32 BLURAY_DEMUXER_Close(QO_HANDLE) { return -1; }

} // extern "C"
