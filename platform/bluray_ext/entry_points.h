// A clip's entry-point map (the key frames libbluray seeks to), read the way
// libbluray reads it: the first stream's coarse and fine entries, in order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <libbluray/clpi_data.h>

#include "bdmv_layout.h"

namespace bluray_ext {

// The map keeps a time without its low 8 bits at 45 kHz (about 5.7 ms).
inline constexpr uint32_t kEntryTimeStep = bdmv::kEntryTimeStep;

struct EntryPoint {
    uint32_t time;   // clip time, 45 kHz, a multiple of kEntryTimeStep
    uint32_t packet; // source packet number in the clip
};

std::vector<EntryPoint> entryPoints(const CLPI_CL &clip);

// The first entry point before `end` whose key frame can lie at or after
// `from` (both clip times, 45 kHz): the map cannot tell a key frame from a
// time less than one step after the entry's time.
std::optional<EntryPoint> firstEntryFrom(const std::vector<EntryPoint> &entries, uint32_t from, uint32_t end);

} // namespace bluray_ext
