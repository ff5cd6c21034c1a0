// A disc whose payloads decode: ffmpeg makes three minutes of H.264 and AC-3
// from its test sources, wrapped as --from-ts wraps a stream. The other
// presets carry tagged synthetic payloads that no decoder reads.
#pragma once

#include <filesystem>

#include "mkdisc.h"

namespace mkdisc {

inline constexpr const char *kPlayablePreset = "playable";

// Throws when ffmpeg is missing or fails.
Truth writePlayablePreset(const std::filesystem::path &dir, bool force = false);

} // namespace mkdisc
