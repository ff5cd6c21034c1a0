/*
 * Turns the host's video, audio and subtitle codes into readable names, and Blu-ray coding types
 * and PIDs into the strings ffprobe prints for them. The three host lookups share one linear
 * search over constant tables and always return a string, with the number in it when the code is
 * not in the table. The ffprobe lookup walks its own table and returns a null pointer instead, so
 * that its caller can tell a missing name from a real one.
 */
#include "codec_names.h"

#include <array>
#include <cstdio>
#include <utility>

#include "qo_svr_format.h"

namespace qohost {

namespace {

template <size_t N> std::string lookup(const std::array<std::pair<uint32_t, const char *>, N> &table, uint32_t code)
{
    for (const auto &[value, name] : table) {
        if (value == code) {
            return name;
        }
    }
    return "unknown (" + std::to_string(code) + ")";
}

// The count must equal the number of rows, here and in the tables below. A spare element would be
// zero with a null name, and looking up 0 could then build a string from a null pointer.
constexpr std::array<std::pair<uint32_t, const char *>, 10> kVideo{{
    {QO_UNF_VCODEC_TYPE_MPEG2, "MPEG-2"},
    {QO_UNF_VCODEC_TYPE_MPEG4, "MPEG-4"},
    {QO_UNF_VCODEC_TYPE_AVS, "AVS"},
    {QO_UNF_VCODEC_TYPE_H263, "H.263"},
    {QO_UNF_VCODEC_TYPE_H264, "H.264"},
    {QO_UNF_VCODEC_TYPE_VC1, "VC-1"},
    {QO_UNF_VCODEC_TYPE_MJPEG, "MJPEG"},
    {QO_UNF_VCODEC_TYPE_RAW, "raw"},
    {QO_UNF_VCODEC_TYPE_VP8, "VP8"},
    {QO_UNF_VCODEC_TYPE_BUTT, "none"},
}};

constexpr std::array<std::pair<uint32_t, const char *>, 13> kAudio{{
    {FORMAT_MP2, "MPEG-2 audio"},
    {FORMAT_MP3, "MP3"},
    {FORMAT_AAC, "AAC"},
    {FORMAT_AC3, "AC-3"},
    {FORMAT_DTS, "DTS"},
    {FORMAT_FLAC, "FLAC"},
    {FORMAT_MLP, "MLP"},
    {FORMAT_EAC3, "E-AC-3"},
    {FORMAT_MP1, "MPEG-1 audio"},
    {FORMAT_TRUEHD, "TrueHD"},
    {FORMAT_PCM, "PCM"},
    {FORMAT_PCM_BLURAY, "LPCM"},
    {FORMAT_BUTT, "unknown"},
}};

constexpr std::array<std::pair<uint32_t, const char *>, 7> kSubtitle{{
    {QO_FORMAT_SUBTITLE_DATA_TEXT, "text"},
    {QO_FORMAT_SUBTITLE_DATA_BMP, "bitmap"},
    {QO_FORMAT_SUBTITLE_DATA_ASS, "ASS"},
    {QO_FORMAT_SUBTITLE_DATA_HDMV_PGS, "PGS"},
    {QO_FORMAT_SUBTITLE_DATA_BMP_SUB, "bitmap sub"},
    {QO_FORMAT_SUBTITLE_DATA_DVB_SUB, "DVB"},
    {QO_FORMAT_SUBTITLE_DATA_BUTT, "unknown"},
}};

// As ffmpeg's transport stream reader names HDMV streams; MPEG audio is left
// out, as ffmpeg names it by its layer, from the payload.
constexpr std::array<std::pair<uint8_t, const char *>, 15> kFfprobe{{
    {0x02, "mpeg2video"},
    {0x1B, "h264"},
    {0x24, "hevc"},
    {0xEA, "vc1"},
    {0x80, "pcm_bluray"},
    {0x81, "ac3"},
    {0x82, "dts"},
    {0x83, "truehd"},
    {0x84, "eac3"},
    {0x85, "dts"},
    {0x86, "dts"},
    {0xA1, "eac3"},
    {0xA2, "dts"},
    {0x90, "hdmv_pgs_subtitle"},
    {0x92, "hdmv_text_subtitle"},
}};

} // namespace

const char *ffprobeCodecName(uint8_t codingType)
{
    for (const auto &[type, name] : kFfprobe) {
        if (type == codingType) {
            return name;
        }
    }
    return nullptr;
}

std::string ffprobeId(int64_t pid)
{
    char text[16];
    // Lower-case hexadecimal without padding: 4113 gives 0x1011. The buffer holds 13 digits after
    // the prefix, far more than a 13-bit PID needs; a longer value would be cut.
    std::snprintf(text, sizeof text, "0x%llx", static_cast<long long>(pid));
    return text;
}

std::string videoCodecName(uint32_t format)
{
    return lookup(kVideo, format);
}

std::string audioCodecName(uint32_t format)
{
    return lookup(kAudio, format);
}

std::string subtitleKindName(uint32_t kind)
{
    return lookup(kSubtitle, kind);
}

} // namespace qohost
