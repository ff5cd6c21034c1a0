// SPDX-License-Identifier: LGPL-2.1-or-later
#include "entry_points.h"

#include "bdmv_parsed_map.h"

namespace bluray_ext {

// Flattens a clip's entry-point map into a vector in walk order, which firstEntryFrom scans from
// the front.
std::vector<EntryPoint> entryPoints(const CLPI_CL &clip)
{
    std::vector<EntryPoint> entries;
    bdmv::walkEntryPoints(bdmv::ParsedEntryMap(clip), [&](uint64_t time, uint32_t packet) {
        entries.push_back({static_cast<uint32_t>(time), packet});
        return true;
    });
    return entries;
}

std::optional<EntryPoint> firstEntryFrom(const std::vector<EntryPoint> &entries, uint32_t from, uint32_t end)
{
    for (const EntryPoint &entry : entries) {
        if (entry.time >= end) {
            // Skips instead of stopping, so the scan does not rely on ascending times.
            continue;
        }
        // Widened so the sum cannot wrap; with a step of 256, entry 512 serves from = 767 but not
        // 768.
        if (uint64_t{entry.time} + kEntryTimeStep > from) {
            return entry;
        }
    }
    return std::nullopt;
}

} // namespace bluray_ext
