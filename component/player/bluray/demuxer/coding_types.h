// SPDX-License-Identifier: LGPL-2.1-or-later
// The catalogue's view of the Blu-ray stream coding types: the kind it lists
// a code as (from the format's kinds, bdmv_coding_types.h) and the host's
// codec id for it.
#ifndef BLURAY_CODING_TYPES_H
#define BLURAY_CODING_TYPES_H

#include "qo_type.h"

namespace bluray_coding {

// Video, audio and subtitle carry the values of BlurayAddAVStream's stream types.
enum class StreamKind { Skipped = -1, Video = 0, Audio = 1, Subtitle = 2 };

// Codes missing from the table, MPEG-1 video and interactive graphics among
// them, are skipped.
StreamKind kindOf(QO_U8 codingType);

// The host codec id of a code of that kind (a QO_UNF_VCODEC_TYPE_E,
// QO_AUDIO_FORMAT_E or QO_FORMAT_SUBTITLE_DATA_TYPE_E value), or fallback
// when the code is not one of that kind.
QO_U32 hostCodecOf(QO_U8 codingType, StreamKind kind, QO_U32 fallback);

} // namespace bluray_coding

#endif /* BLURAY_CODING_TYPES_H */
