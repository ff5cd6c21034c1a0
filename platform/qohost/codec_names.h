// Readable names for the host's codec and subtitle enumerations.
#pragma once

#include <cstdint>
#include <string>

namespace qohost {

std::string videoCodecName(uint32_t format); // QO_UNF_VCODEC_TYPE_E
std::string audioCodecName(uint32_t format); // QO_AUDIO_FORMAT_E
std::string subtitleKindName(uint32_t kind); // QO_FORMAT_SUBTITLE_DATA_TYPE_E

// ffprobe's codec_name for a stream of this Blu-ray coding type, so that
// scripts can join the two; nullptr for a type ffprobe names otherwise.
const char *ffprobeCodecName(uint8_t codingType);

// ffprobe's id of a transport stream's PID: "0x1011".
std::string ffprobeId(int64_t pid);

} // namespace qohost
