/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The attribute codes the clip information (and its playlists' STN tables)
 * gives a stream, written once: video format, frame rate, audio
 * presentation type and sampling frequency, as libbluray's bdnav/clpi_data.h
 * names them. The plug-in's coding maps, the disc generator and the tests
 * use them. */
#ifndef BDMV_STREAM_ATTRIBUTES_H
#define BDMV_STREAM_ATTRIBUTES_H

#include <stdint.h>

namespace bdmv {

namespace video_format {
inline constexpr uint8_t k480i = 1;
inline constexpr uint8_t k576i = 2;
inline constexpr uint8_t k480p = 3;
inline constexpr uint8_t k1080i = 4;
inline constexpr uint8_t k720p = 5;
inline constexpr uint8_t k1080p = 6;
inline constexpr uint8_t k576p = 7;
} // namespace video_format

namespace frame_rate {
inline constexpr uint8_t k23_976 = 1;
inline constexpr uint8_t k24 = 2;
inline constexpr uint8_t k25 = 3;
inline constexpr uint8_t k29_97 = 4;
inline constexpr uint8_t k50 = 6;
inline constexpr uint8_t k59_94 = 7;
} // namespace frame_rate

/* The audio presentation type: the channel layout. */
namespace audio_format {
inline constexpr uint8_t kMono = 1;
inline constexpr uint8_t kStereo = 3;
inline constexpr uint8_t kMultichannel = 6;
inline constexpr uint8_t kStereoAndMultichannel = 12;
} // namespace audio_format

/* The audio sampling frequency; the combination codes give a core's rate
 * and an extension's. */
namespace audio_rate {
inline constexpr uint8_t k48k = 1;
inline constexpr uint8_t k96k = 4;
inline constexpr uint8_t k192k = 5;
inline constexpr uint8_t k48kAnd192k = 12;
inline constexpr uint8_t k48kAnd96k = 14;
/* Not a code of the format; the platform's catalogue reads it as 96 kHz. */
inline constexpr uint8_t kUnassigned6 = 6;
} // namespace audio_rate

} // namespace bdmv

#endif /* BDMV_STREAM_ATTRIBUTES_H */
