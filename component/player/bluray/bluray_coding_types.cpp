// SPDX-License-Identifier: LGPL-2.1-or-later
// The one table of Blu-ray stream coding types, as the catalogue classifies
// them and the codec maps translate them.
#include "bluray_coding_types.h"

#include "qo_svr_format.h"

#include <stddef.h>

namespace bluray_coding {
namespace {

// Turns a stream's coding type byte into its kind and the host's codec number. Both public
// look-ups search the same constant table through find(), so classification and codec choice
// cannot disagree, and the assertions check the table while compiling.
struct CodingType {
    QO_U8 code;
    StreamKind kind;
    QO_U32 hostCodec;
};

// The codec column mixes the host's video, audio and subtitle numbers, so a value means something
// only together with its row's kind. It cannot be mapped back either: 0x82, 0x85, 0x86 and 0xA2
// all give FORMAT_DTS.
constexpr CodingType kCodingTypes[] = {
    {0x02, StreamKind::Video, QO_UNF_VCODEC_TYPE_MPEG2},
    {0x1B, StreamKind::Video, QO_UNF_VCODEC_TYPE_H264},
    {0xEA, StreamKind::Video, QO_UNF_VCODEC_TYPE_VC1},
    {0x03, StreamKind::Audio, FORMAT_MP1},        // MPEG-1 audio
    {0x04, StreamKind::Audio, FORMAT_MP2},        // MPEG-2 audio
    {0x80, StreamKind::Audio, FORMAT_PCM_BLURAY}, // LPCM
    {0x81, StreamKind::Audio, FORMAT_AC3},
    {0x82, StreamKind::Audio, FORMAT_DTS},
    {0x83, StreamKind::Audio, FORMAT_TRUEHD},
    {0x84, StreamKind::Audio, FORMAT_EAC3},
    {0x85, StreamKind::Audio, FORMAT_DTS},  // DTS-HD High Resolution
    {0x86, StreamKind::Audio, FORMAT_DTS},  // DTS-HD Master Audio
    {0xA1, StreamKind::Audio, FORMAT_EAC3}, // secondary E-AC-3
    {0xA2, StreamKind::Audio, FORMAT_DTS},  // secondary DTS-HD
    {0x90, StreamKind::Subtitle, QO_FORMAT_SUBTITLE_DATA_HDMV_PGS},
    {0x92, StreamKind::Subtitle, QO_FORMAT_SUBTITLE_DATA_TEXT},
};

constexpr const CodingType *find(QO_U8 codingType)
{
    for (const CodingType &row : kCodingTypes) {
        if (row.code == codingType) {
            return &row;
        }
    }
    return NULL;
}

// A repeated code gives itself away because find() stops at the first match: a second 0x81 row
// would get the address of the earlier one, not its own.
constexpr bool codesAreUnique()
{
    for (size_t i = 0; i < sizeof(kCodingTypes) / sizeof(kCodingTypes[0]); ++i) {
        if (find(kCodingTypes[i].code) != &kCodingTypes[i]) {
            return false;
        }
    }
    return true;
}

static_assert(codesAreUnique(), "a coding type stands in one row");
static_assert(find(0x01) == NULL && find(0x91) == NULL, "MPEG-1 video and interactive graphics are skipped");
// Removing the 0x83 row also stops the build, as a null dereference is no constant expression.
static_assert(find(0x83)->hostCodec == FORMAT_TRUEHD, "the catalogue adds an AC-3 core to TrueHD");

} // namespace

StreamKind kindOf(QO_U8 codingType)
{
    const CodingType *row = find(codingType);
    return row != NULL ? row->kind : StreamKind::Skipped;
}

// The row must also be of the kind asked for: 0x81 asked for as Video yields the fallback, not
// FORMAT_AC3.
QO_U32 hostCodecOf(QO_U8 codingType, StreamKind kind, QO_U32 fallback)
{
    const CodingType *row = find(codingType);
    return row != NULL && row->kind == kind ? row->hostCodec : fallback;
}

} // namespace bluray_coding
