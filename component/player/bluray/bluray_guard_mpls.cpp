// SPDX-License-Identifier: LGPL-2.1-or-later
// Playlists (xxxxx.mpls). The disc library parses a playlist with its own
// bounds, but then uses what it read without checks: a mark's play-item
// reference indexes the clip list (out of range, bd_get_title_info crashes),
// a playlist without play items leaves that list NULL, and a play item's
// clip name becomes a file name. So the checks: each play item, STN table,
// stream entry, sub-path and sub-play item inside its enclosing length and
// the file, clip names of five digits, marks inside the file and referring
// to an existing play item at a time inside it (the title's chapter list is
// made of them), in times not behind out times, and every referenced clip
// agreed by the visitor.
#include "bluray_guard_mpls.h"

#include <stdlib.h>
#include <string.h>

#include "svr_common.h"

namespace {

constexpr uint64_t kFirstAddresses = 8; // play list, marks, extension
constexpr uint32_t kMinPlayItem = 18;   // the shortest the disc library reads
constexpr uint32_t kMinSubPlayItem = 24;
constexpr uint32_t kPlayItemFixed = 2 + 5 + 4 + 2 + 1 + 4 + 4 + 8 + 1 + 1 + 2; // to the angles
constexpr uint32_t kAngleEntry = 5 + 4 + 1;
constexpr uint32_t kMarkEntry = 14;
constexpr uint32_t kStnFixed = 2 + 8 + 4; // reserved, eight counts, reserved, as the disc library reads them

// A span [at, end) inside which the parts of one structure must stay.
struct Span {
    uint64_t at;
    uint64_t end;
    bool has(uint64_t count) const { return at <= end && count <= end - at; }
};

// A play item's in and out times, which its marks must lie between.
struct ItemTimes {
    uint32_t in;
    uint32_t out;
};

struct Walk {
    const GuardBytes &b;
    GUARD_CLIP_VISIT_FN visit;
    void *context;
    ItemTimes *items; // one per play item
};

const char *visitClip(Walk &w, uint64_t nameAt, uint32_t stcId, bool mainPath, ItemTimes times)
{
    if (!w.b.clipName(nameAt)) {
        return "clip name is not five digits";
    }
    GUARD_CLIP_REF_S clip;
    memset(&clip, 0, sizeof clip);
    for (int i = 0; i < 5; ++i) {
        clip.aszName[i] = (char)w.b.u8(nameAt + (uint64_t)i);
    }
    clip.u32StcId = stcId;
    clip.bMainPath = mainPath;
    clip.u32InTime = times.in;
    clip.u32OutTime = times.out;
    return w.visit(w.context, &clip);
}

// One stream entry and its attributes, each with its own length byte.
bool streamFits(const GuardBytes &b, Span &s)
{
    for (int part = 0; part < 2; ++part) {
        if (!s.has(1) || !s.has(1 + (uint64_t)b.u8(s.at))) {
            return false;
        }
        s.at += 1 + b.u8(s.at);
    }
    return true;
}

// A count byte, a reserved byte and that many one-byte references, padded
// to an even count.
bool referencesFit(const GuardBytes &b, Span &s)
{
    if (!s.has(2)) {
        return false;
    }
    uint32_t count = b.u8(s.at);
    uint64_t length = 2 + count + (count & 1);
    if (!s.has(length)) {
        return false;
    }
    s.at += length;
    return true;
}

const char *checkStn(const GuardBytes &b, Span item)
{
    if (!item.has(2) || !item.has(2 + (uint64_t)b.be16(item.at))) {
        return "STN table beyond its play item";
    }
    Span s{item.at + 2, item.at + 2 + b.be16(item.at)};
    if (!s.has(kStnFixed)) {
        return "STN table too short for its counts";
    }
    uint32_t video = b.u8(s.at + 2), audio = b.u8(s.at + 3), pg = b.u8(s.at + 4), ig = b.u8(s.at + 5);
    uint32_t secondaryAudio = b.u8(s.at + 6), secondaryVideo = b.u8(s.at + 7), pipPg = b.u8(s.at + 8);
    uint32_t dolbyVision = b.u8(s.at + 9);
    s.at += kStnFixed;
    uint32_t plain = video + audio + pg + pipPg + ig;
    for (uint32_t i = 0; i < plain; ++i) {
        if (!streamFits(b, s)) {
            return "stream entry beyond its STN table";
        }
    }
    for (uint32_t i = 0; i < secondaryAudio; ++i) {
        if (!streamFits(b, s) || !referencesFit(b, s)) {
            return "secondary audio entry beyond its STN table";
        }
    }
    for (uint32_t i = 0; i < secondaryVideo; ++i) {
        if (!streamFits(b, s) || !referencesFit(b, s) || !referencesFit(b, s)) {
            return "secondary video entry beyond its STN table";
        }
    }
    for (uint32_t i = 0; i < dolbyVision; ++i) {
        if (!streamFits(b, s)) {
            return "stream entry beyond its STN table";
        }
    }
    return NULL;
}

const char *checkPlayItem(Walk &w, Span &list, ItemTimes *times)
{
    const GuardBytes &b = w.b;
    if (!list.has(2)) {
        return "play item beyond the play list";
    }
    uint32_t length = b.be16(list.at);
    if (length < kMinPlayItem || !list.has(2 + (uint64_t)length)) {
        return "play item length beyond the play list";
    }
    Span item{list.at, list.at + 2 + length};
    list.at = item.end;
    if (!item.has(kPlayItemFixed)) {
        return "play item too short for its fields";
    }
    bool multiAngle = (b.u8(item.at + 12) & 0x10) != 0;
    uint32_t stcId = b.u8(item.at + 13);
    // The item's packets run from its in time's entry point to its out
    // time's; backwards, the disc library reads a negative length.
    *times = ItemTimes{b.be32(item.at + 14), b.be32(item.at + 18)};
    if (times->in > times->out) {
        return "play item ends before it starts";
    }
    const char *reason = visitClip(w, item.at + 2, stcId, true, *times);
    if (reason != NULL) {
        return reason;
    }
    item.at += kPlayItemFixed;
    if (multiAngle) {
        if (!item.has(2)) {
            return "angles beyond their play item";
        }
        uint32_t angles = b.u8(item.at);
        item.at += 2;
        for (uint32_t a = 1; a < angles; ++a, item.at += kAngleEntry) {
            if (!item.has(kAngleEntry)) {
                return "angles beyond their play item";
            }
            reason = visitClip(w, item.at, b.u8(item.at + 9), true, *times);
            if (reason != NULL) {
                return reason;
            }
        }
    }
    return checkStn(b, item);
}

const char *checkSubPlayItem(Walk &w, Span &path)
{
    const GuardBytes &b = w.b;
    if (!path.has(2)) {
        return "sub-play item beyond its sub-path";
    }
    uint32_t length = b.be16(path.at);
    if (length < kMinSubPlayItem || !path.has(2 + (uint64_t)length)) {
        return "sub-play item length beyond its sub-path";
    }
    Span item{path.at, path.at + 2 + length};
    path.at = item.end;
    if (!item.has(2 + 9 + 4 + 1 + 4 + 4 + 2 + 4)) {
        return "sub-play item too short for its fields";
    }
    bool multiClip = (b.u8(item.at + 14) & 1) != 0;
    // Only the first clip of a sub-play item is ever opened.
    const char *reason = visitClip(w, item.at + 2, b.u8(item.at + 15), false, ItemTimes{0, 0});
    if (reason != NULL || !multiClip) {
        return reason;
    }
    item.at += 2 + 9 + 4 + 1 + 4 + 4 + 2 + 4;
    // The disc library reads the further clips right behind their count.
    if (!item.has(1) || !item.has(1 + (uint64_t)(b.u8(item.at) > 1 ? b.u8(item.at) - 1 : 0) * kAngleEntry)) {
        return "sub-clips beyond their sub-play item";
    }
    return NULL;
}

const char *checkSubPath(Walk &w, Span &list)
{
    const GuardBytes &b = w.b;
    if (!list.has(4) || !list.has(4 + (uint64_t)b.be32(list.at))) {
        return "sub-path beyond the play list";
    }
    Span path{list.at + 4, list.at + 4 + b.be32(list.at)};
    list.at = path.end;
    if (!path.has(6)) {
        return "sub-path too short for its fields";
    }
    uint32_t items = b.u8(path.at + 5);
    path.at += 6;
    for (uint32_t i = 0; i < items; ++i) {
        const char *reason = checkSubPlayItem(w, path);
        if (reason != NULL) {
            return reason;
        }
    }
    return NULL;
}

// The play list; gives the play items' times for the marks, in a block the
// caller frees.
const char *checkPlayList(Walk &w, uint32_t *playItems)
{
    const GuardBytes &b = w.b;
    uint64_t at = b.be32(kFirstAddresses);
    if (!b.has(at, 4) || !b.has(at + 4, b.be32(at))) {
        return "play list outside the file";
    }
    Span list{at + 4, at + 4 + b.be32(at)};
    if (!list.has(6)) {
        return "play list too short for its counts";
    }
    *playItems = b.be16(list.at + 2);
    uint32_t subPaths = b.be16(list.at + 4);
    list.at += 6;
    if (*playItems == 0) {
        return "no play item";
    }
    w.items = static_cast<ItemTimes *>(PLAYER_MALLOCZ((QO_U32)(*playItems * sizeof(ItemTimes))));
    if (w.items == NULL) {
        return "out of memory";
    }
    for (uint32_t i = 0; i < *playItems; ++i) {
        const char *reason = checkPlayItem(w, list, &w.items[i]);
        if (reason != NULL) {
            return reason;
        }
    }
    for (uint32_t i = 0; i < subPaths; ++i) {
        const char *reason = checkSubPath(w, list);
        if (reason != NULL) {
            return reason;
        }
    }
    return NULL;
}

const char *checkMarks(const GuardBytes &b, const ItemTimes *items, uint32_t playItems)
{
    uint64_t at = b.be32(kFirstAddresses + 4);
    if (!b.has(at, 6) || !b.has(at + 4, b.be32(at))) {
        return "marks outside the file";
    }
    uint32_t marks = b.be16(at + 4);
    if (!b.has(at + 6, (uint64_t)marks * kMarkEntry)) {
        return "marks outside the file";
    }
    for (uint32_t m = 0; m < marks; ++m) {
        uint64_t mark = at + 6 + (uint64_t)m * kMarkEntry;
        uint32_t item = b.be16(mark + 2);
        if (item >= playItems) {
            return "mark refers to a play item that does not exist";
        }
        uint32_t time = b.be32(mark + 4);
        if (time < items[item].in || time > items[item].out) {
            return "mark lies outside its play item";
        }
    }
    return NULL;
}

} // namespace

const char *guardCheckPlaylist(const GuardBytes &bytes, GUARD_CLIP_VISIT_FN visit, void *context)
{
    if (!guardHeaderIs(bytes, "MPLS") || !bytes.has(kFirstAddresses, 12)) {
        return "not a playlist";
    }
    Walk w{bytes, visit, context, NULL};
    uint32_t playItems = 0;
    const char *reason = checkPlayList(w, &playItems);
    if (reason == NULL) {
        reason = checkMarks(bytes, w.items, playItems);
    }
    free(w.items);
    return reason;
}
