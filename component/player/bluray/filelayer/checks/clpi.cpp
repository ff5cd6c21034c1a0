// SPDX-License-Identifier: LGPL-2.1-or-later
// Clip information (xxxxx.clpi): the five section addresses, the clip's
// fixed part, the ATC/STC sequences, the programmes with their stream
// attributes, the entry-point maps and the extent start points, each inside
// the file. The disc library parses these with its own bounds, but it then
// indexes the fine entry-point table with each coarse entry's reference and
// the STC table with a play item's STC id without any check; a clip cut short
// parses into an empty map that the first seek dereferences.
#include "filelayer/checks/clpi.h"

#include <string.h>

#include "bdmv_units.h"

namespace {

constexpr uint64_t kApplicationTextSubtitle = 6;
// How far a play item may reach past its clip's presentation times: two
// seconds at 45 kHz. Authoring cuts at group-of-pictures boundaries, and a
// Blu-ray GOP lasts at most about a second, so an honest item overshoots by
// a few frames or one GOP; the title's duration, chapters and time seeks are
// the items' sums, so anything further makes them lie.
constexpr int64_t kItemOvershoot = 2 * bdmv::kClipClockHz;
// The extension block of the extent start points (ids 2 and 4).
constexpr uint64_t kExtentStartsId1 = 2;
constexpr uint64_t kExtentStartsId2 = 4;

const char *checkClip(const GuardSpan &file)
{
    GuardSpan clip = file.atAddress(bdmv::clipInfoFile::kSize);
    if (!clip.holdsLengthed(bdmv::clip::length) || !clip.holds(bdmv::clip::kSize + bdmv::tsTypeInfo::kSize)) {
        return "clip section outside the file";
    }
    uint64_t applicationType = clip.get(bdmv::clip::applicationType);
    bool atcDelta = clip.get(bdmv::clip::atcDelta) != 0;
    GuardSpan typeInfo = clip.after(bdmv::clip::kSize);
    GuardSpan next = typeInfo.after(bdmv::tsTypeInfo::kSize + typeInfo.get(bdmv::tsTypeInfo::length));
    if (atcDelta) {
        if (!next.holdsTable(bdmv::atcDeltas::kSize, bdmv::atcDeltas::count, bdmv::atcDelta::kSize)) {
            return "ATC delta table outside the file";
        }
        next = next.after(next.tableSize(bdmv::atcDeltas::kSize, bdmv::atcDeltas::count, bdmv::atcDelta::kSize));
    }
    if (applicationType == kApplicationTextSubtitle &&
        !next.holdsTable(bdmv::fonts::kSize, bdmv::fonts::count, bdmv::font::kSize)) {
        return "font table outside the file";
    }
    return NULL;
}

// Which STC ids the disc library's look-up resolves inside the table: the
// first ATC sequence whose range reaches the id must start at or below it,
// or the index goes negative. For those it resolves, the times of the
// sequence it finds.
void decideStcIds(const GuardSpan &atc, uint8_t *decided, GUARD_CLIP_FACTS_S *facts)
{
    uint64_t stcCount = atc.get(bdmv::atcSequence::stcCount);
    uint64_t offset = atc.get(bdmv::atcSequence::stcIdOffset);
    for (uint32_t id = 0; id < 256 && id < offset + stcCount; ++id) {
        uint8_t bit = (uint8_t)(1u << (id & 7));
        if ((decided[id >> 3] & bit) != 0) {
            continue;
        }
        decided[id >> 3] |= bit;
        if (id < offset) {
            facts->au8StcUsable[id >> 3] &= (uint8_t)~bit;
        } else if (id < GUARD_TIMED_STC_IDS) {
            GuardSpan stc = atc.after(bdmv::atcSequence::kSize + (id - offset) * bdmv::stcSequence::kSize);
            facts->astStcTimes[id].u32Start = (uint32_t)stc.get(bdmv::stcSequence::presentationStart);
            facts->astStcTimes[id].u32End = (uint32_t)stc.get(bdmv::stcSequence::presentationEnd);
        }
    }
}

void widenSpan(GUARD_STC_TIMES_S *span, const GuardSpan &stc, bool first)
{
    uint32_t start = (uint32_t)stc.get(bdmv::stcSequence::presentationStart);
    uint32_t end = (uint32_t)stc.get(bdmv::stcSequence::presentationEnd);
    span->u32Start = first || start < span->u32Start ? start : span->u32Start;
    span->u32End = first || end > span->u32End ? end : span->u32End;
}

const char *checkSequences(const GuardSpan &file, GUARD_CLIP_FACTS_S *facts)
{
    GuardSpan sequences = file.atAddress(file.get(bdmv::clipInfoFile::sequenceAddress));
    if (!sequences.holdsLengthed(bdmv::sequences::length) || !sequences.holds(bdmv::sequences::kSize)) {
        return "sequence section outside the file";
    }
    uint64_t atcCount = sequences.get(bdmv::sequences::atcCount);
    sequences.skip(bdmv::sequences::kSize);
    uint8_t decided[32];
    memset(decided, 0, sizeof decided);
    memset(facts->au8StcUsable, 0xFF, sizeof facts->au8StcUsable);
    bool first = true;
    for (uint64_t i = 0; i < atcCount; ++i) {
        GuardSpan atc = sequences.rest();
        if (!atc.holds(bdmv::atcSequence::kSize)) {
            return "ATC sequence outside the file";
        }
        uint64_t stcCount = atc.get(bdmv::atcSequence::stcCount);
        if (!atc.holdsTable(bdmv::atcSequence::kSize, bdmv::atcSequence::stcCount, bdmv::stcSequence::kSize)) {
            return "STC sequences outside the file";
        }
        decideStcIds(atc, decided, facts);
        for (uint64_t s = 0; s < stcCount; ++s, first = false) {
            widenSpan(&facts->stAllSequences, atc.after(bdmv::atcSequence::kSize + s * bdmv::stcSequence::kSize),
                      first);
        }
        sequences.skip(atc.tableSize(bdmv::atcSequence::kSize, bdmv::atcSequence::stcCount, bdmv::stcSequence::kSize));
    }
    return NULL;
}

const char *checkProgrammes(const GuardSpan &file)
{
    GuardSpan programmes = file.atAddress(file.get(bdmv::clipInfoFile::programmeAddress));
    if (!programmes.holdsLengthed(bdmv::programmes::length) || !programmes.holds(bdmv::programmes::kSize)) {
        return "programme section outside the file";
    }
    uint64_t programmeCount = programmes.get(bdmv::programmes::count);
    programmes.skip(bdmv::programmes::kSize);
    for (uint64_t p = 0; p < programmeCount; ++p) {
        GuardSpan programme = programmes.rest();
        if (!programme.holds(bdmv::programme::kSize)) {
            return "programme outside the file";
        }
        uint64_t streamCount = programme.get(bdmv::programme::streamCount);
        programmes.skip(bdmv::programme::kSize);
        for (uint64_t s = 0; s < streamCount; ++s) {
            GuardSpan stream = programmes.rest();
            if (!stream.holds(bdmv::programmeStream::kSize) ||
                !stream.holds(bdmv::programmeStream::kSize + stream.get(bdmv::programmeStream::attributesLength))) {
                return "stream attributes outside the file";
            }
            programmes.skip(bdmv::programmeStream::kSize + stream.get(bdmv::programmeStream::attributesLength));
        }
    }
    return NULL;
}

// One stream's coarse and fine entry-point tables in the file, for the one
// walk of the formats (bdmv::walkEntryPoints); both checked to lie inside.
class RawEntryMap {
public:
    RawEntryMap(const GuardSpan &coarse, const GuardSpan &fine, uint32_t coarseCount, uint32_t fineCount)
        : coarse_(coarse), fine_(fine), coarseCount_(coarseCount), fineCount_(fineCount)
    {
    }
    uint32_t coarseCount() const { return coarseCount_; }
    uint32_t fineCount() const { return fineCount_; }
    uint32_t coarseFineRef(uint32_t c) const { return (uint32_t)coarseAt(c).get(bdmv::coarseEntry::fineRef); }
    uint64_t coarseTime(uint32_t c) const { return coarseAt(c).get(bdmv::coarseEntry::time); }
    uint32_t coarsePacket(uint32_t c) const { return (uint32_t)coarseAt(c).get(bdmv::coarseEntry::packet); }
    uint64_t fineTime(uint32_t f) const { return fineAt(f).get(bdmv::fineEntry::time); }
    uint32_t finePacket(uint32_t f) const { return (uint32_t)fineAt(f).get(bdmv::fineEntry::packet); }

private:
    GuardSpan coarseAt(uint32_t c) const { return coarse_.after((uint64_t)c * bdmv::coarseEntry::kSize); }
    GuardSpan fineAt(uint32_t f) const { return fine_.after((uint64_t)f * bdmv::fineEntry::kSize); }

    GuardSpan coarse_, fine_;
    uint32_t coarseCount_, fineCount_;
};

// The first stream's map is the one the disc library maps times and packets
// with: its entry points must run forward in time and in packets and stay
// inside the clip, or a play item's first packet can lie behind its last
// and a read copies a negative length.
const char *checkMapOrder(const RawEntryMap &map, uint64_t clipPackets)
{
    uint64_t lastTime = 0, lastPacket = 0;
    bool ordered = true;
    bdmv::walkEntryPoints(map, [&](uint64_t time, uint64_t packet) {
        ordered = time >= lastTime && packet >= lastPacket && packet <= clipPackets;
        lastTime = time;
        lastPacket = packet;
        return ordered;
    });
    return ordered ? NULL : "entry points out of order or beyond the clip";
}

const char *checkStreamMap(const GuardSpan &streamMap, uint32_t coarseCount, uint32_t fineCount, uint64_t clipPackets,
                           bool walked)
{
    if (!streamMap.holds(bdmv::streamMap::kSize)) {
        return "entry-point map outside the file";
    }
    GuardSpan coarse = streamMap.after(bdmv::streamMap::kSize);
    GuardSpan fine = streamMap.after(streamMap.get(bdmv::streamMap::fineTableAddress));
    if (!coarse.holds((uint64_t)coarseCount * bdmv::coarseEntry::kSize) ||
        !fine.holds((uint64_t)fineCount * bdmv::fineEntry::kSize)) {
        return "entry points outside the file";
    }
    RawEntryMap map(coarse, fine, coarseCount, fineCount);
    uint32_t previous = 0;
    for (uint32_t c = 0; c < coarseCount; ++c) {
        uint32_t fineRef = map.coarseFineRef(c);
        if (fineRef >= fineCount || fineRef < previous) {
            return "coarse entry point refers outside its fine entries";
        }
        previous = fineRef;
    }
    return walked ? checkMapOrder(map, clipPackets) : NULL;
}

const char *checkEntryPoints(const GuardSpan &file, uint64_t clipPackets, GUARD_CLIP_FACTS_S *facts)
{
    GuardSpan cpi = file.atAddress(file.get(bdmv::clipInfoFile::cpiAddress));
    if (!cpi.holdsLengthed(bdmv::cpi::length)) {
        return "entry-point section outside the file";
    }
    if (cpi.get(bdmv::cpi::length) == 0) {
        return NULL; // no map; whether that will do is the playlist's to say
    }
    GuardSpan map = cpi.after(bdmv::cpi::kSize);
    if (!map.holds(bdmv::entryPointMap::kSize)) {
        return "entry-point map outside the file";
    }
    uint64_t streamCount = map.get(bdmv::entryPointMap::streamCount);
    if (!map.holdsTable(bdmv::entryPointMap::kSize, bdmv::entryPointMap::streamCount, bdmv::mapStream::kSize)) {
        return "entry-point map table outside the file";
    }
    for (uint64_t s = 0; s < streamCount; ++s) {
        GuardSpan stream = map.after(bdmv::entryPointMap::kSize + s * bdmv::mapStream::kSize);
        const char *reason = checkStreamMap(map.after(stream.get(bdmv::mapStream::mapAddress)),
                                            (uint32_t)stream.get(bdmv::mapStream::coarseCount),
                                            (uint32_t)stream.get(bdmv::mapStream::fineCount), clipPackets, s == 0);
        if (reason != NULL) {
            return reason;
        }
    }
    facts->bEntryMap = streamCount > 0;
    return NULL;
}

// The extension blocks; only the extent start points carry a count that
// the disc library allocates for before it looks at the length.
const char *checkExtensions(const GuardSpan &file)
{
    uint64_t address = file.get(bdmv::clipInfoFile::extensionAddress);
    if (address == 0) {
        return NULL;
    }
    GuardSpan extensions = file.atAddress(address);
    if (!extensions.holdsLengthed(bdmv::extensions::length) || !extensions.holds(bdmv::extensions::kSize)) {
        return "extension data outside the file";
    }
    uint64_t entryCount = extensions.get(bdmv::extensions::entryCount);
    if (!extensions.holdsTable(bdmv::extensions::kSize, bdmv::extensions::entryCount, bdmv::extension::kSize)) {
        return "extension table outside the file";
    }
    for (uint64_t e = 0; e < entryCount; ++e) {
        GuardSpan entry = extensions.after(bdmv::extensions::kSize + e * bdmv::extension::kSize);
        GuardSpan block = file.atAddress(address + entry.get(bdmv::extension::address));
        uint64_t length = entry.get(bdmv::extension::length);
        if (!block.holds(length)) {
            return "extension block outside the file";
        }
        bool extentStarts =
            entry.get(bdmv::extension::id1) == kExtentStartsId1 && entry.get(bdmv::extension::id2) == kExtentStartsId2;
        if (extentStarts &&
            (length < bdmv::extentStarts::kSize ||
             block.get(bdmv::extentStarts::count) * bdmv::extentStart::kSize > length - bdmv::extentStarts::kSize)) {
            return "extent start points beyond their block";
        }
    }
    return NULL;
}

} // namespace

bool guardPlayItemFits(const GUARD_CLIP_FACTS_S *facts, uint32_t stcId, uint32_t inTime, uint32_t outTime)
{
    const GUARD_STC_TIMES_S *span = stcId < GUARD_TIMED_STC_IDS ? &facts->astStcTimes[stcId] : &facts->stAllSequences;
    // Measured from the sequence's start, modulo 2^32 as the disc library
    // subtracts them, so that a sequence running across the wrap still fits.
    int64_t in = (int32_t)(inTime - span->u32Start);
    int64_t out = in + (int64_t)(uint32_t)(outTime - inTime);
    int64_t length = (uint32_t)(span->u32End - span->u32Start);
    return in >= -kItemOvershoot && out <= length + kItemOvershoot;
}

const char *guardCheckClipInfo(const GuardBytes &bytes, GUARD_CLIP_FACTS_S *facts)
{
    memset(facts, 0, sizeof *facts);
    GuardSpan file(bytes);
    if (!guardHeaderIs(bytes, "HDMV") || !file.holds(bdmv::clipInfoFile::extensionAddress)) {
        return "not clip information";
    }
    const char *reason = checkClip(file);
    if (reason == NULL) {
        reason = checkSequences(file, facts);
    }
    if (reason == NULL) {
        reason = checkProgrammes(file);
    }
    if (reason == NULL) {
        uint64_t clipPackets = file.atAddress(bdmv::clipInfoFile::kSize).get(bdmv::clip::sourcePackets);
        reason = checkEntryPoints(file, clipPackets, facts);
    }
    if (reason == NULL) {
        reason = checkExtensions(file);
    }
    return reason;
}
