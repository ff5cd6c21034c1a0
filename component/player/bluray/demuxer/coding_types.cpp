// SPDX-License-Identifier: LGPL-2.1-or-later
// The host codec of each Blu-ray stream coding type the catalogue carries,
// and the catalogue's kind of it from the format's kind.
#include "demuxer/coding_types.h"

#include "bdmv_coding_types.h"
#include "qo_svr_format.h"

#include <stddef.h>

namespace bluray_coding {
namespace {

// The codes the catalogue carries, with the host's codec for each; their
// kinds are the format's (bdmv_coding_types.h).
struct HostCodec {
    QO_U8 code;
    QO_U32 hostCodec;
};

constexpr HostCodec kHostCodecs[] = {
    {0x02, QO_UNF_VCODEC_TYPE_MPEG2},
    {0x1B, QO_UNF_VCODEC_TYPE_H264},
    {0xEA, QO_UNF_VCODEC_TYPE_VC1},
    {0x03, FORMAT_MP1},        // MPEG-1 audio
    {0x04, FORMAT_MP2},        // MPEG-2 audio
    {0x80, FORMAT_PCM_BLURAY}, // LPCM
    {0x81, FORMAT_AC3},
    {0x82, FORMAT_DTS},
    {0x83, FORMAT_TRUEHD},
    {0x84, FORMAT_EAC3},
    {0x85, FORMAT_DTS},  // DTS-HD High Resolution
    {0x86, FORMAT_DTS},  // DTS-HD Master Audio
    {0xA1, FORMAT_EAC3}, // secondary E-AC-3
    {0xA2, FORMAT_DTS},  // secondary DTS-HD
    {0x90, QO_FORMAT_SUBTITLE_DATA_HDMV_PGS},
    {0x92, QO_FORMAT_SUBTITLE_DATA_TEXT},
};

constexpr const HostCodec *find(QO_U8 codingType)
{
    for (const HostCodec &row : kHostCodecs) {
        if (row.code == codingType) {
            return &row;
        }
    }
    return NULL;
}

// The catalogue's kind of a format kind: secondary audio is listed as audio,
// text subtitles as subtitles; interactive graphics are not carried.
constexpr StreamKind catalogueKind(bdmv::CodingKind kind)
{
    switch (kind) {
    case bdmv::CodingKind::video:
        return StreamKind::Video;
    case bdmv::CodingKind::audio:
    case bdmv::CodingKind::secondaryAudio:
        return StreamKind::Audio;
    case bdmv::CodingKind::presentationGraphics:
    case bdmv::CodingKind::textSubtitle:
        return StreamKind::Subtitle;
    default:
        return StreamKind::Skipped;
    }
}

constexpr StreamKind kindFor(QO_U8 codingType)
{
    return find(codingType) != NULL ? catalogueKind(bdmv::codingKind(codingType)) : StreamKind::Skipped;
}

constexpr bool codesAreUnique()
{
    for (size_t i = 0; i < sizeof(kHostCodecs) / sizeof(kHostCodecs[0]); ++i) {
        if (find(kHostCodecs[i].code) != &kHostCodecs[i]) {
            return false;
        }
    }
    return true;
}

constexpr bool everyCodecHasAKind()
{
    for (const HostCodec &row : kHostCodecs) {
        if (kindFor(row.code) == StreamKind::Skipped) {
            return false;
        }
    }
    return true;
}

static_assert(codesAreUnique(), "a coding type stands in one row");
static_assert(everyCodecHasAKind(), "every code with a host codec is one the catalogue carries");
static_assert(kindFor(0x01) == StreamKind::Skipped && kindFor(0x91) == StreamKind::Skipped,
              "MPEG-1 video and interactive graphics are skipped");
static_assert(find(0x83)->hostCodec == FORMAT_TRUEHD, "the catalogue adds an AC-3 core to TrueHD");

} // namespace

StreamKind kindOf(QO_U8 codingType)
{
    return kindFor(codingType);
}

QO_U32 hostCodecOf(QO_U8 codingType, StreamKind kind, QO_U32 fallback)
{
    const HostCodec *row = find(codingType);
    return row != NULL && kindFor(codingType) == kind ? row->hostCodec : fallback;
}

} // namespace bluray_coding
