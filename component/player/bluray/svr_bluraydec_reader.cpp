// The demuxer's packet reader: raw chunks, seek frames and resynchronisation.
#include "svr_bluraydec.h"

extern "C" {

// TODO(demuxer): reader.
QO_S32 BLURAY_DEMUXER_Read(QO_HANDLE, QO_FORMAT_FRAME_S *) { return -1; }
QO_S32 BLURAY_DEMUXER_Free(QO_HANDLE, QO_FORMAT_FRAME_S *) { return -1; }

} // extern "C"
