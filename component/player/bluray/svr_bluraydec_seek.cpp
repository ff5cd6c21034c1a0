// The demuxer's time seek and byte seek.
#include "svr_bluraydec.h"

extern "C" {

// TODO(demuxer): seeking.
QO_S32 BLURAY_DEMUXER_SeekPts(QO_HANDLE, QO_S32, QO_S64, QO_FORMAT_SEEK_FLAG_E) { return -1; }
QO_S64 BLURAY_DEMUXER_SeekPos(QO_HANDLE, QO_S64, QO_S32) { return -1; }

} // extern "C"
