// Moving the bluray: byte source by byte position and by presentation time.
#include "svr_bluray.h"

extern "C" {

// TODO(disc access): byte seek and time seek.
QO_S64 SVR_BLURAY_Seek(QO_HANDLE, QO_S64, QO_S32) { return -1; }
QO_S32 SVR_BLURAY_ReadSeek(QO_HANDLE, QO_S32, QO_S64, QO_FORMAT_SEEK_FLAG_E) { return -1; }

} // extern "C"
