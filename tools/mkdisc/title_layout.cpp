// SPDX-License-Identifier: LGPL-2.1-or-later
#include "title_layout.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace mkdisc {
namespace {

// Lays play items end to end as one title and works out where everything in them falls, both for
// the playlist file and for the expected truth. layOutPlaylist drives it: each item gets its
// packet range from layOutItem, then its position in the title, and only then do placeEntryPoints
// and placePesStarts add that position to what lies inside the range. Chapters come last, as they
// need all items in place. Clip times are PTS ticks, while lookupPacket takes 45 kHz.
uint32_t epTime45(const EntryPoint &ep)
{
    return static_cast<uint32_t>(ep.pts / 2) & ~0xFFu; // the map keeps no low 8 bits
}

// Returns a reference into the map. The finished layout keeps pointers to this content, so the map
// must outlive it.
const ClipRecord &findClip(const std::map<uint32_t, ClipRecord> &clips, uint32_t number)
{
    auto it = clips.find(number);
    if (it == clips.end()) {
        throw std::runtime_error("play item refers to missing clip " + std::to_string(number));
    }
    return it->second;
}

ItemTruth layOutItem(const PlayItemDesc &desc, const ClipRecord &rec, bool firstItem)
{
    const ClipContent &c = rec.content;
    ItemTruth item;
    item.clip = c.number;
    item.connection = desc.connection;
    // The in time is rounded down to even and the out time up, because the file stores halves:
    // 1001 becomes 1000, and 2001 becomes 2002. Negative times in the description mean the clip's
    // own edges.
    item.inTime = (desc.inTime >= 0 ? c.startPts + uint64_t(desc.inTime) : c.startPts) & ~uint64_t{1};
    item.outTime = ((desc.outTime >= 0 ? c.startPts + uint64_t(desc.outTime) : c.endPts) + 1) & ~uint64_t{1};
    if (item.outTime <= item.inTime) {
        throw std::runtime_error("play item of clip " + std::to_string(c.number) + " ends before it starts");
    }
    const bool seamless = desc.connection == 5 || desc.connection == 6;
    // The first item and connections 5 and 6 start at packet 0; others start at the last entry
    // point not after the in time.
    item.startPacket = (firstItem || seamless) ? 0 : lookupPacket(c, static_cast<uint32_t>(item.inTime / 2), true);
    // The end is exclusive: the first entry point after the out time, or the clip's end if there
    // is none.
    item.endPacket = lookupPacket(c, static_cast<uint32_t>(item.outTime / 2), false);
    item.wholeClip =
        item.inTime <= c.startPts && item.outTime >= c.endPts && item.startPacket == 0 && item.endPacket == c.packets;
    return item;
}

// Needs the item's titleTime and titleOffset to be set already.
void placeEntryPoints(ItemTruth &item, const ClipContent &c)
{
    for (const auto &ep : c.entryPoints) {
        if (ep.packet < item.startPacket || ep.packet >= item.endPacket) {
            continue;
        }
        EntryPointTruth t;
        t.packet = ep.packet;
        t.pts = ep.pts;
        // The time as the map stores it, up to 511 ticks before the PTS: 90000 halves to 45000, is
        // cut to 44800 and comes back as 89600.
        t.time = uint64_t(epTime45(ep)) * 2;
        // Signed, because the cut time can lie before the in time.
        t.titleTime = int64_t(item.titleTime) + int64_t(t.time) - int64_t(item.inTime);
        t.offset = item.titleOffset + uint64_t(ep.packet - item.startPacket) * kPacketSize;
        item.entryPoints.push_back(t);
    }
}

void placePesStarts(ItemTruth &item, const ClipRecord &rec)
{
    std::map<uint16_t, PidTruth> byPid;
    const auto &starts = rec.content.pesStarts;
    for (size_t i = 0; i < starts.size(); ++i) {
        const PesStart &s = starts[i];
        // pesOffsets runs parallel to pesStarts. A negative offset marks a start without a place
        // in the file, which is skipped.
        const int64_t fileOffset = rec.file.pesOffsets[i];
        if (s.packet < item.startPacket || s.packet >= item.endPacket || fileOffset < 0) {
            continue;
        }
        PidTruth &pid = byPid[s.pid];
        pid.pid = s.pid;
        // Indexed by the numeric value of s.mark, so the order must follow that enum.
        static const char *const marks[] = {"start", "priority", "error"};
        pid.starts.push_back({s.packet,
                              item.titleOffset + uint64_t(fileOffset) - uint64_t(item.startPacket) * kPacketSize, s.pts,
                              marks[static_cast<int>(s.mark)]});
    }
    // The map hands the PIDs over in ascending order.
    for (auto &[pid, truth] : byPid) {
        item.pes.push_back(std::move(truth));
    }
}

} // namespace

// Counts the entry points up to time45, which must be sorted by time. With map times 256, 512 and
// 768 at packets 0, 64 and 128, time 600 gives 64 when before is set and 128 otherwise. A time
// ahead of the first entry point gives 0 in both cases.
uint32_t lookupPacket(const ClipContent &clip, uint32_t time45, bool before)
{
    const auto &eps = clip.entryPoints;
    size_t after = 0;
    while (after < eps.size() && epTime45(eps[after]) <= time45) {
        ++after;
    }
    if (after == 0) {
        return 0;
    }
    if (before) {
        return eps[after - 1].packet;
    }
    return after < eps.size() ? eps[after].packet : clip.packets;
}

PlaylistLayout layOutPlaylist(const PlaylistDesc &desc, const std::map<uint32_t, ClipRecord> &clips)
{
    if (desc.items.empty()) {
        throw std::runtime_error("playlist " + std::to_string(desc.number) + " has no play item");
    }
    PlaylistLayout layout;
    PlaylistTruth &pl = layout.truth;
    pl.number = desc.number;
    for (size_t i = 0; i < desc.items.size(); ++i) {
        const ClipRecord &rec = findClip(clips, desc.items[i].clip);
        ItemTruth item = layOutItem(desc.items[i], rec, i == 0);
        // Size and duration still hold the sum of the earlier items here, which is exactly where
        // this one begins.
        item.titleOffset = pl.size;
        item.titleTime = pl.duration;
        placeEntryPoints(item, rec.content);
        placePesStarts(item, rec);
        pl.size += uint64_t(item.endPacket - item.startPacket) * kPacketSize;
        pl.duration += item.outTime - item.inTime;
        layout.items.push_back({&rec.content, item.connection, item.inTime, item.outTime});
        pl.items.push_back(std::move(item));
    }
    for (uint64_t time : desc.chapters) {
        size_t k = 0;
        // A chapter on a join goes to the later item: with items of 80 s, 80 s belongs to the
        // second.
        while (k + 1 < pl.items.size() && time >= pl.items[k + 1].titleTime) {
            ++k;
        }
        const ItemTruth &item = pl.items[k];
        // The end itself is already outside.
        if (time >= item.titleTime + (item.outTime - item.inTime)) {
            throw std::runtime_error("chapter beyond the end of playlist " + std::to_string(desc.number));
        }
        const uint64_t clipTime = (item.inTime + (time - item.titleTime)) & ~uint64_t{1};
        const ClipContent &c = findClip(clips, item.clip).content;
        layout.marks.push_back({static_cast<uint16_t>(k), clipTime, c.videoPid});
        // navigation.c keeps packet numbers in 32 bits; so does this.
        const uint32_t clipPacket = lookupPacket(c, static_cast<uint32_t>(clipTime / 2), true);
        // With the item at title packet 1000 and starting at clip packet 100, clip packet 300
        // becomes title packet 1200.
        const uint32_t titlePacket =
            static_cast<uint32_t>(item.titleOffset / kPacketSize) + clipPacket - item.startPacket;
        // The time is the chapter's own, rounded to even; the offset is that of the entry point at
        // or before it.
        pl.chapters.push_back({item.titleTime + clipTime - item.inTime, uint64_t(titlePacket) * kPacketSize});
    }
    return layout;
}

// Compares times halved, as the file stores them. The playlist number and the connections do not
// count.
bool samePlaylist(const PlaylistLayout &a, const PlaylistLayout &b)
{
    if (a.items.size() != b.items.size() || a.marks.size() != b.marks.size()) {
        return false;
    }
    for (size_t i = 0; i < a.items.size(); ++i) {
        if (a.items[i].clip->number != b.items[i].clip->number || a.items[i].inTime / 2 != b.items[i].inTime / 2 ||
            a.items[i].outTime / 2 != b.items[i].outTime / 2) {
            return false;
        }
    }
    for (size_t i = 0; i < a.marks.size(); ++i) {
        if (a.marks[i].item != b.marks[i].item || a.marks[i].clipTime / 2 != b.marks[i].clipTime / 2 ||
            a.marks[i].pid != b.marks[i].pid) {
            return false;
        }
    }
    return true;
}

} // namespace mkdisc
