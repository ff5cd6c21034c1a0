// SPDX-License-Identifier: LGPL-2.1-or-later
// Playlists (xxxxx.mpls). The disc library parses a playlist with its own
// bounds, but then uses what it read without checks: a mark's play-item
// reference indexes the clip list (out of range, bd_get_title_info crashes),
// a playlist without play items leaves that list NULL, and a play item's
// clip name becomes a file name. So the checks: each play item, STN table,
// stream entry, sub-path and sub-play item inside its enclosing length and
// the file, clip names of five digits, marks inside the file and referring
// to an existing play item at a time inside it (the title's chapter list is
// made of them; times modulo 2^32, as an STC sequence may wrap), and every
// referenced clip agreed by the visitor (which holds the item's times to
// its sequence's).
#include "filelayer/checks/mpls.h"

#include <stdlib.h>
#include <string.h>

#include "svr_common.h"

namespace {

// The shortest play item and sub-play item the disc library reads (their
// length fields' values).
constexpr uint64_t kMinPlayItem = 18;
constexpr uint64_t kMinSubPlayItem = 24;

// A play item's in and out times, which its marks must lie between.
struct ItemTimes {
    uint32_t in;
    uint32_t out;
};

struct Walk {
    GUARD_CLIP_VISIT_FN visit;
    void *context;
    ItemTimes *items; // one per play item
};

const char *visitClip(Walk &w, const GuardSpan &s, bdmv::Field name, uint32_t stcId, bool mainPath, ItemTimes times)
{
    if (!s.isClipName(name)) {
        return "clip name is not five digits";
    }
    GUARD_CLIP_REF_S clip;
    memset(&clip, 0, sizeof clip);
    s.copyText(name, clip.aszName);
    clip.u32StcId = stcId;
    clip.bMainPath = mainPath;
    clip.u32InTime = times.in;
    clip.u32OutTime = times.out;
    return w.visit(w.context, &clip);
}

// One stream entry and its attributes, each with its own length byte.
bool takeStream(GuardSpan &stn)
{
    GuardSpan part;
    return stn.takeLengthed(bdmv::streamPart::length, &part) && stn.takeLengthed(bdmv::streamPart::length, &part);
}

// A secondary stream's references: a count, a reserved byte and that many
// one-byte references, padded to an even count.
bool takeReferences(GuardSpan &stn)
{
    GuardSpan head = stn.rest();
    if (!head.holds(bdmv::references::kSize)) {
        return false;
    }
    uint64_t count = head.get(bdmv::references::count);
    return stn.skip(bdmv::references::kSize + count + (count & 1));
}

const char *checkStn(GuardSpan &item)
{
    GuardSpan stn;
    if (!item.takeLengthed(bdmv::stn::length, &stn)) {
        return "STN table beyond its play item";
    }
    if (!stn.holds(bdmv::stn::kSize)) {
        return "STN table too short for its counts";
    }
    uint64_t plain = stn.get(bdmv::stn::videoCount) + stn.get(bdmv::stn::audioCount) + stn.get(bdmv::stn::pgCount) +
                     stn.get(bdmv::stn::pipPgCount) + stn.get(bdmv::stn::igCount);
    uint64_t secondaryAudio = stn.get(bdmv::stn::secondaryAudioCount);
    uint64_t secondaryVideo = stn.get(bdmv::stn::secondaryVideoCount);
    uint64_t dolbyVision = stn.get(bdmv::stn::dolbyVisionCount);
    stn.skip(bdmv::stn::kSize);
    for (uint64_t i = 0; i < plain; ++i) {
        if (!takeStream(stn)) {
            return "stream entry beyond its STN table";
        }
    }
    for (uint64_t i = 0; i < secondaryAudio; ++i) {
        if (!takeStream(stn) || !takeReferences(stn)) {
            return "secondary audio entry beyond its STN table";
        }
    }
    for (uint64_t i = 0; i < secondaryVideo; ++i) {
        if (!takeStream(stn) || !takeReferences(stn) || !takeReferences(stn)) {
            return "secondary video entry beyond its STN table";
        }
    }
    for (uint64_t i = 0; i < dolbyVision; ++i) {
        if (!takeStream(stn)) {
            return "stream entry beyond its STN table";
        }
    }
    return NULL;
}

// Angles 2 and up of a multi-angle item, behind its fixed part.
const char *checkAngles(Walk &w, GuardSpan &item, ItemTimes times)
{
    GuardSpan angles;
    if (!item.take(bdmv::angles::kSize, &angles)) {
        return "angles beyond their play item";
    }
    uint64_t count = angles.get(bdmv::angles::count);
    for (uint64_t a = 1; a < count; ++a) {
        GuardSpan angle;
        if (!item.take(bdmv::angle::kSize, &angle)) {
            return "angles beyond their play item";
        }
        const char *reason =
            visitClip(w, angle, bdmv::angle::clipName, (uint32_t)angle.get(bdmv::angle::stcId), true, times);
        if (reason != NULL) {
            return reason;
        }
    }
    return NULL;
}

const char *checkPlayItem(Walk &w, GuardSpan &list, ItemTimes *times)
{
    if (!list.leftFor(bdmv::playItem::length)) {
        return "play item beyond the play list";
    }
    GuardSpan item;
    if (list.rest().get(bdmv::playItem::length) < kMinPlayItem || !list.takeLengthed(bdmv::playItem::length, &item)) {
        return "play item length beyond the play list";
    }
    if (!item.holds(bdmv::playItem::kSize)) {
        return "play item too short for its fields";
    }
    // An out time below the in time is an STC sequence running across
    // 2^32, which the disc library measures modulo 2^32 as well; whether
    // the item then fits its sequence is the clip's check.
    *times = ItemTimes{(uint32_t)item.get(bdmv::playItem::inTime), (uint32_t)item.get(bdmv::playItem::outTime)};
    uint32_t stcId = (uint32_t)item.get(bdmv::playItem::stcId);
    const char *reason = visitClip(w, item, bdmv::playItem::clipName, stcId, true, *times);
    if (reason != NULL) {
        return reason;
    }
    item.skip(bdmv::playItem::kSize);
    if (item.get(bdmv::playItem::multiAngle) != 0) {
        reason = checkAngles(w, item, *times);
        if (reason != NULL) {
            return reason;
        }
    }
    return checkStn(item);
}

const char *checkSubPlayItem(Walk &w, GuardSpan &path)
{
    if (!path.leftFor(bdmv::subPlayItem::length)) {
        return "sub-play item beyond its sub-path";
    }
    GuardSpan item;
    if (path.rest().get(bdmv::subPlayItem::length) < kMinSubPlayItem ||
        !path.takeLengthed(bdmv::subPlayItem::length, &item)) {
        return "sub-play item length beyond its sub-path";
    }
    if (!item.holds(bdmv::subPlayItem::kSize)) {
        return "sub-play item too short for its fields";
    }
    // Only the first clip of a sub-play item is ever opened.
    uint32_t stcId = (uint32_t)item.get(bdmv::subPlayItem::stcId);
    const char *reason = visitClip(w, item, bdmv::subPlayItem::clipName, stcId, false, ItemTimes{0, 0});
    if (reason != NULL || item.get(bdmv::subPlayItem::multiClip) == 0) {
        return reason;
    }
    item.skip(bdmv::subPlayItem::kSize);
    // The disc library reads the further clips right behind their count.
    GuardSpan clips = item.rest();
    if (!clips.holds(bdmv::subClips::kSize)) {
        return "sub-clips beyond their sub-play item";
    }
    uint64_t count = clips.get(bdmv::subClips::count);
    if (!clips.holds(bdmv::subClips::kSize + (count > 1 ? count - 1 : 0) * bdmv::angle::kSize)) {
        return "sub-clips beyond their sub-play item";
    }
    return NULL;
}

const char *checkSubPath(Walk &w, GuardSpan &list)
{
    GuardSpan path;
    if (!list.takeLengthed(bdmv::subPath::length, &path)) {
        return "sub-path beyond the play list";
    }
    if (!path.holds(bdmv::subPath::kSize)) {
        return "sub-path too short for its fields";
    }
    uint64_t items = path.get(bdmv::subPath::subPlayItemCount);
    path.skip(bdmv::subPath::kSize);
    for (uint64_t i = 0; i < items; ++i) {
        const char *reason = checkSubPlayItem(w, path);
        if (reason != NULL) {
            return reason;
        }
    }
    return NULL;
}

// The play list; gives the play items' times for the marks, in a block the
// caller frees.
const char *checkPlayList(Walk &w, const GuardSpan &file, uint32_t *playItems)
{
    GuardSpan section(file.bytes(), file.get(bdmv::playlistFile::playListAddress), file.bytes().size());
    GuardSpan list;
    if (!section.takeLengthed(bdmv::playList::length, &list)) {
        return "play list outside the file";
    }
    if (!list.holds(bdmv::playList::kSize)) {
        return "play list too short for its counts";
    }
    *playItems = (uint32_t)list.get(bdmv::playList::playItemCount);
    uint64_t subPaths = list.get(bdmv::playList::subPathCount);
    list.skip(bdmv::playList::kSize);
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
    for (uint64_t i = 0; i < subPaths; ++i) {
        const char *reason = checkSubPath(w, list);
        if (reason != NULL) {
            return reason;
        }
    }
    return NULL;
}

// The marks: their count and entries inside the file, each referring to an
// existing play item at a time inside it.
const char *checkMarks(const GuardSpan &file, const ItemTimes *items, uint32_t playItems)
{
    GuardSpan marks(file.bytes(), file.get(bdmv::playlistFile::marksAddress), file.bytes().size());
    if (!marks.holds(bdmv::marks::kSize) || !marks.holdsLengthed(bdmv::marks::length)) {
        return "marks outside the file";
    }
    uint64_t count = marks.get(bdmv::marks::count);
    if (!marks.holdsTable(bdmv::marks::kSize, bdmv::marks::count, bdmv::mark::kSize)) {
        return "marks outside the file";
    }
    marks.skip(bdmv::marks::kSize);
    for (uint64_t m = 0; m < count; ++m) {
        GuardSpan mark;
        marks.take(bdmv::mark::kSize, &mark);
        uint64_t item = mark.get(bdmv::mark::playItem);
        if (item >= playItems) {
            return "mark refers to a play item that does not exist";
        }
        // Measured from the item's in time, modulo 2^32 as the disc
        // library places marks, so that a wrapping item's marks fit.
        uint32_t time = (uint32_t)mark.get(bdmv::mark::time);
        if ((uint32_t)(time - items[item].in) > (uint32_t)(items[item].out - items[item].in)) {
            return "mark lies outside its play item";
        }
    }
    return NULL;
}

} // namespace

const char *guardCheckPlaylist(const GuardBytes &bytes, GUARD_CLIP_VISIT_FN visit, void *context)
{
    GuardSpan file(bytes, 0, bytes.size());
    if (!guardHeaderIs(bytes, "MPLS") || !file.holds(bdmv::playlistFile::extensionAddress)) {
        return "not a playlist";
    }
    Walk w{visit, context, NULL};
    uint32_t playItems = 0;
    const char *reason = checkPlayList(w, file, &playItems);
    if (reason == NULL) {
        reason = checkMarks(file, w.items, playItems);
    }
    free(w.items);
    return reason;
}
