// SPDX-License-Identifier: LGPL-2.1-or-later
// The coding maps: Blu-ray stream attribute codes to the host's values. Each
// map is a table of code -> value rows with a default row for unknown codes;
// the coding-type maps read the one table of coding types.
#include "svr_bluraydec.h"

#include "bdmv_stream_attributes.h"
#include "demuxer/coding_types.h"

#include <stddef.h>

namespace {

namespace vf = bdmv::video_format;
namespace fr = bdmv::frame_rate;
namespace af = bdmv::audio_format;
namespace ar = bdmv::audio_rate;

template <typename Value> struct Row {
    QO_U8 code;
    Value value;
};

struct PictureSize {
    QO_U16 width;
    QO_U16 height;
};

struct FrameRate {
    QO_U16 integer;
    QO_U16 decimal; // the digits after the point as written: 29.97 -> 97
};

template <typename Value, size_t N> constexpr Value lookup(const Row<Value> (&rows)[N], QO_U8 code, Value fallback)
{
    for (const Row<Value> &row : rows) {
        if (row.code == code) {
            return row.value;
        }
    }
    return fallback;
}

// The 480-line formats are reported as 640 x 480.
constexpr Row<PictureSize> kPictureSizes[] = {
    {vf::k480i, {640, 480}},  {vf::k576i, {720, 576}},    {vf::k480p, {640, 480}}, {vf::k1080i, {1920, 1080}},
    {vf::k720p, {1280, 720}}, {vf::k1080p, {1920, 1080}}, {vf::k576p, {720, 576}},
};

constexpr Row<FrameRate> kFrameRates[] = {
    {fr::k23_976, {23, 976}}, {fr::k24, {24, 0}}, {fr::k25, {25, 0}},
    {fr::k29_97, {29, 97}},   {fr::k50, {50, 0}}, {fr::k59_94, {59, 94}},
};

// The 96 kHz combination is deliberately absent.
constexpr Row<QO_U32> kSampleRates[] = {
    {ar::k48k, 48000}, {ar::k96k, 96000}, {ar::k192k, 192000}, {ar::kUnassigned6, 96000}, {ar::k48kAnd192k, 192000},
};

constexpr Row<QO_U16> kChannelCounts[] = {
    {af::kMono, 1},
    {af::kStereo, 2},
    {af::kMultichannel, 6},
};

static_assert(lookup(kPictureSizes, vf::k480i, PictureSize{0, 0}).width == 640);
static_assert(lookup(kFrameRates, fr::k29_97, FrameRate{0, 0}).decimal == 97);
static_assert(lookup(kSampleRates, ar::k48kAnd96k, QO_U32{0}) == 0);

} // namespace

extern "C" {

int BlurayGetVideoFormatID(QO_U8 coding_type, QO_U32 *coding_id)
{
    *coding_id = bluray_coding::hostCodecOf(coding_type, bluray_coding::StreamKind::Video, QO_UNF_VCODEC_TYPE_BUTT);
    return 0;
}

int BlurayGetAudioFormatID(QO_U8 coding_type, QO_U32 *coding_id)
{
    *coding_id = bluray_coding::hostCodecOf(coding_type, bluray_coding::StreamKind::Audio, FORMAT_BUTT);
    return 0;
}

int BlurayGetSubFormatID(QO_U8 coding_type, QO_FORMAT_SUBTITLE_DATA_TYPE_E *coding_id)
{
    *coding_id = (QO_FORMAT_SUBTITLE_DATA_TYPE_E)bluray_coding::hostCodecOf(
        coding_type, bluray_coding::StreamKind::Subtitle, QO_FORMAT_SUBTITLE_DATA_BUTT);
    return 0;
}

int BlurayGetWH(QO_U8 videoFormat, QO_U16 *width, QO_U16 *height)
{
    const PictureSize size = lookup(kPictureSizes, videoFormat, PictureSize{0, 0});
    *width = size.width;
    *height = size.height;
    return 0;
}

int BlurayGetVideoFps(QO_U8 fps_type, QO_U16 *fpsInteger, QO_U16 *fpsDecimal)
{
    const FrameRate rate = lookup(kFrameRates, fps_type, FrameRate{0, 0});
    *fpsInteger = rate.integer;
    *fpsDecimal = rate.decimal;
    return 0;
}

int BlurayGetAudioRate(QO_U8 fps_type, QO_U32 *audioRate)
{
    *audioRate = lookup(kSampleRates, fps_type, QO_U32{0});
    return 0;
}

int BlurayGetAudioChanNum(QO_U8 format, QO_U16 *chanNum)
{
    *chanNum = lookup(kChannelCounts, format, QO_U16{0});
    return 0;
}

} // extern "C"
