// SPDX-License-Identifier: LGPL-2.1-or-later
// A disc whose payloads decode: ffmpeg makes three minutes of H.264 and AC-3
// from its test sources, wrapped as --from-ts wraps a stream. The other
// presets carry tagged synthetic payloads that no decoder reads.
#pragma once

#include <filesystem>
#include <string>

#include "mkdisc.h"

namespace mkdisc {

inline constexpr const char *kPlayablePreset = "playable";

// The preset's stream; tests ask for a smaller picture, a shorter one or
// plain packets.
struct PlayableStream {
    std::string picture = "640x480"; // width x height
    int seconds = 181;               // the plug-in plays titles of 3 minutes or more
    bool sourcePackets = true;       // 192-byte source packets (m2ts), else ffmpeg's plain 188-byte packets
};

// Throws when ffmpeg is missing or fails.
void writePlayableStream(const std::filesystem::path &file, const PlayableStream &stream = {});

// The stream wrapped as a disc in dir. Throws when ffmpeg is missing or fails.
Truth writePlayablePreset(const std::filesystem::path &dir, bool force = false, const PlayableStream &stream = {});

} // namespace mkdisc
