// SPDX-License-Identifier: LGPL-2.1-or-later
#include "entry_points.h"

namespace bluray_ext {

std::vector<EntryPoint> entryPoints(const CLPI_CL &clip)
{
    std::vector<EntryPoint> entries;
    const CLPI_CPI &cpi = clip.cpi;
    if (cpi.num_stream_pid < 1 || !cpi.entry)
        return entries;
    // libbluray seeks on the first stream's map only.
    const CLPI_EP_MAP_ENTRY &map = cpi.entry[0];
    if (!map.coarse || !map.fine)
        return entries;
    for (int c = 0; c < map.num_ep_coarse; ++c) {
        const CLPI_EP_COARSE &coarse = map.coarse[c];
        const int end = c + 1 < map.num_ep_coarse ? map.coarse[c + 1].ref_ep_fine_id : map.num_ep_fine;
        for (int f = coarse.ref_ep_fine_id < 0 ? 0 : coarse.ref_ep_fine_id; f < end && f < map.num_ep_fine; ++f) {
            const CLPI_EP_FINE &fine = map.fine[f];
            const uint32_t time =
                ((static_cast<uint32_t>(coarse.pts_ep) & ~1u) << 18) + (static_cast<uint32_t>(fine.pts_ep) << 8);
            const uint32_t packet = (coarse.spn_ep & ~0x1FFFFu) + static_cast<uint32_t>(fine.spn_ep);
            entries.push_back({time, packet});
        }
    }
    return entries;
}

std::optional<EntryPoint> firstEntryFrom(const std::vector<EntryPoint> &entries, uint32_t from, uint32_t end)
{
    for (const EntryPoint &entry : entries) {
        if (entry.time >= end)
            continue;
        if (uint64_t{entry.time} + kEntryTimeStep > from)
            return entry;
    }
    return std::nullopt;
}

} // namespace bluray_ext
