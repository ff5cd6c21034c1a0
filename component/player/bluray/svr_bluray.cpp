// The bluray: byte source: open, read and close over the 1 MiB cache.
#include "svr_bluray.h"

namespace {
constexpr const char kModuleName[] = "svr_bluray";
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

// TODO(disc access): open, read, close.
QO_S32 SVR_BLURAY_Open(const QO_CHAR *, QO_FORMAT_URL_OPENFLAG_E, QO_HANDLE *) { return -1; }
QO_S32 SVR_BLURAY_Read(QO_HANDLE, QO_U8 *, QO_S32) { return -1; }
QO_S32 SVR_BLURAY_Close(QO_HANDLE) { return -1; }

} // extern "C"
