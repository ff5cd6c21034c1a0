// SPDX-License-Identifier: LGPL-2.1-or-later
#include "seek_target.h"

#include <algorithm>

#include "entry_points.h"
#include "selected_title.h"

namespace bluray_ext {
namespace {

// One play item on libbluray's 45 kHz time line.
struct ItemTimes {
    uint32_t titleStart; // title time of inTime
    uint32_t inTime;     // clip times
    uint32_t outTime;

    explicit ItemTimes(const BLURAY_CLIP_INFO &clip)
        : titleStart(static_cast<uint32_t>(clip.start_time / 2)), inTime(static_cast<uint32_t>(clip.in_time / 2)),
          outTime(static_cast<uint32_t>(clip.out_time / 2))
    {
    }
    uint32_t length() const { return outTime > inTime ? outTime - inTime : 0; }
};

// The tick that libbluray halves back to exactly this entry's time.
uint64_t titleTickOf(const ItemTimes &item, const EntryPoint &entry)
{
    const uint32_t clipTime = std::max(entry.time, item.inTime);
    return 2 * (uint64_t{item.titleStart} + (clipTime - item.inTime));
}

} // namespace

std::optional<uint64_t> entryTickAtOrAfter(BLURAY *bd, uint64_t tick)
{
    if (tick >> 33) {
        return std::nullopt;
    }
    const TitleInfo title = selectedTitle(bd);
    if (!title || tick >= title->duration) {
        return std::nullopt;
    }

    // As libbluray does: halve, find the play item, go to its clip's time.
    const uint32_t time = static_cast<uint32_t>(tick / 2);
    bool reached = false;
    for (uint32_t ref = 0; ref < title->clip_count; ++ref) {
        const ItemTimes item(title->clips[ref]);
        uint32_t from = item.inTime;
        if (!reached) {
            if (time >= item.titleStart + item.length()) {
                continue;
            }
            reached = true;
            from = time - item.titleStart + item.inTime;
        }
        const ClipInfo clip = clipInfo(bd, ref);
        if (!clip) {
            continue;
        }
        if (auto entry = firstEntryFrom(entryPoints(*clip), from, item.outTime)) {
            return titleTickOf(item, *entry);
        }
    }
    return std::nullopt;
}

} // namespace bluray_ext
