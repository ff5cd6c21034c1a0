// SPDX-License-Identifier: LGPL-2.1-or-later
// Clip information (xxxxx.clpi): the five section addresses, the clip's
// fixed part, the ATC/STC sequences, the programmes with their stream
// attributes, the entry-point maps and the extent start points, each inside
// the file. The disc library parses these with its own bounds, but it then
// indexes the fine entry-point table with each coarse entry's reference and
// the STC table with a play item's STC id without any check; a clip cut short
// parses into an empty map that the first seek dereferences.
#include "bluray_guard_clpi.h"

#include <string.h>

namespace {

constexpr uint64_t kClipInfoStart = 40;                              // behind the type, version and the five addresses
constexpr uint64_t kClipInfoFixed = 4 + 2 + 1 + 1 + 4 + 4 + 4 + 128; // up to the TS type info
constexpr uint32_t kApplicationTextSubtitle = 6;
constexpr uint32_t kAtcDeltaEntry = 4 + 5 + 4 + 1;
constexpr uint32_t kFontEntry = 5 + 1;
constexpr uint32_t kStcEntry = 2 + 4 + 4 + 4;
constexpr uint32_t kMapEntry = 2 + 6 + 4; // PID, type and counts, stream map address
constexpr uint32_t kCoarseEntry = 8;
constexpr uint32_t kFineEntry = 4;
// How far a play item may reach past its clip's presentation times: two
// seconds at 45 kHz. Authoring cuts at group-of-pictures boundaries, and a
// Blu-ray GOP lasts at most about a second, so an honest item overshoots by
// a few frames or one GOP; the title's duration, chapters and time seeks are
// the items' sums, so anything further makes them lie.
constexpr int64_t kItemOvershoot = 2 * 45000;

// A 32-bit length at `at` whose bytes all lie inside the file.
bool lengthFits(const GuardBytes &b, uint64_t at)
{
    return b.has(at, 4) && b.has(at + 4, b.be32(at));
}

const char *checkClip(const GuardBytes &b)
{
    uint64_t at = kClipInfoStart;
    if (!lengthFits(b, at) || !b.has(at, kClipInfoFixed + 2)) {
        return "clip section outside the file";
    }
    uint32_t applicationType = b.u8(at + 7);
    bool atcDelta = (b.u8(at + 11) & 1) != 0;
    at += kClipInfoFixed;
    at += 2 + b.be16(at); // TS type info
    if (atcDelta) {
        if (!b.has(at, 2) || !b.has(at + 2, (uint64_t)b.u8(at + 1) * kAtcDeltaEntry)) {
            return "ATC delta table outside the file";
        }
        at += 2 + (uint64_t)b.u8(at + 1) * kAtcDeltaEntry;
    }
    if (applicationType == kApplicationTextSubtitle &&
        (!b.has(at, 2) || !b.has(at + 2, (uint64_t)b.u8(at + 1) * kFontEntry))) {
        return "font table outside the file";
    }
    return NULL;
}

// Which STC ids the disc library's look-up resolves inside the table: the
// first ATC sequence whose range reaches the id must start at or below it,
// or the index goes negative. For those it resolves, the times of the
// sequence it finds.
void decideStcIds(const GuardBytes &b, uint64_t atc, uint8_t *decided, GUARD_CLIP_FACTS_S *facts)
{
    uint32_t stcCount = b.u8(atc + 4);
    uint32_t offset = b.u8(atc + 5);
    for (uint32_t id = 0; id < 256 && id < offset + stcCount; ++id) {
        uint8_t bit = (uint8_t)(1u << (id & 7));
        if ((decided[id >> 3] & bit) != 0) {
            continue;
        }
        decided[id >> 3] |= bit;
        if (id < offset) {
            facts->au8StcUsable[id >> 3] &= (uint8_t)~bit;
        } else if (id < GUARD_TIMED_STC_IDS) {
            uint64_t entry = atc + 6 + (uint64_t)(id - offset) * kStcEntry;
            facts->astStcTimes[id].u32Start = b.be32(entry + 6);
            facts->astStcTimes[id].u32End = b.be32(entry + 10);
        }
    }
}

void widenSpan(GUARD_STC_TIMES_S *span, const GuardBytes &b, uint64_t entry, bool first)
{
    uint32_t start = b.be32(entry + 6), end = b.be32(entry + 10);
    span->u32Start = first || start < span->u32Start ? start : span->u32Start;
    span->u32End = first || end > span->u32End ? end : span->u32End;
}

const char *checkSequences(const GuardBytes &b, uint64_t at, GUARD_CLIP_FACTS_S *facts)
{
    if (!lengthFits(b, at) || !b.has(at, 6)) {
        return "sequence section outside the file";
    }
    uint32_t atcCount = b.u8(at + 5);
    at += 6;
    uint8_t decided[32];
    memset(decided, 0, sizeof decided);
    memset(facts->au8StcUsable, 0xFF, sizeof facts->au8StcUsable);
    bool first = true;
    for (uint32_t i = 0; i < atcCount; ++i) {
        if (!b.has(at, 6)) {
            return "ATC sequence outside the file";
        }
        uint32_t stcCount = b.u8(at + 4);
        if (!b.has(at + 6, (uint64_t)stcCount * kStcEntry)) {
            return "STC sequences outside the file";
        }
        decideStcIds(b, at, decided, facts);
        for (uint32_t s = 0; s < stcCount; ++s, first = false) {
            widenSpan(&facts->stAllSequences, b, at + 6 + (uint64_t)s * kStcEntry, first);
        }
        at += 6 + (uint64_t)stcCount * kStcEntry;
    }
    return NULL;
}

const char *checkProgrammes(const GuardBytes &b, uint64_t at)
{
    if (!lengthFits(b, at) || !b.has(at, 6)) {
        return "programme section outside the file";
    }
    uint32_t programmeCount = b.u8(at + 5);
    at += 6;
    for (uint32_t p = 0; p < programmeCount; ++p) {
        if (!b.has(at, 8)) {
            return "programme outside the file";
        }
        uint32_t streamCount = b.u8(at + 6);
        at += 8;
        for (uint32_t s = 0; s < streamCount; ++s) {
            if (!b.has(at, 3) || !b.has(at + 3, b.u8(at + 2))) {
                return "stream attributes outside the file";
            }
            at += 3 + b.u8(at + 2);
        }
    }
    return NULL;
}

// The first stream's map is the one the disc library maps times and packets
// with: its entry points must run forward in time and in packets and stay
// inside the clip, or a play item's first packet can lie behind its last
// and a read copies a negative length.
const char *checkMapOrder(const GuardBytes &b, uint64_t coarse, uint64_t fine, uint32_t coarseCount, uint32_t fineCount,
                          uint32_t clipPackets)
{
    uint64_t lastTime = 0, lastPacket = 0;
    for (uint32_t c = 0; c < coarseCount; ++c) {
        uint64_t entry = coarse + (uint64_t)c * kCoarseEntry;
        uint32_t first = b.be32(entry) >> 14;
        uint32_t end = c + 1 < coarseCount ? b.be32(entry + kCoarseEntry) >> 14 : fineCount;
        uint64_t coarseTime = (uint64_t)(b.be32(entry) & 0x3FFE) << 18;
        uint64_t coarsePacket = b.be32(entry + 4) & ~0x1FFFFu;
        for (uint32_t f = first; f < end; ++f) {
            uint32_t packed = b.be32(fine + (uint64_t)f * kFineEntry);
            uint64_t time = coarseTime + ((uint64_t)((packed >> 17) & 0x7FF) << 8);
            uint64_t packet = coarsePacket + (packed & 0x1FFFF);
            if (time < lastTime || packet < lastPacket || packet > clipPackets) {
                return "entry points out of order or beyond the clip";
            }
            lastTime = time;
            lastPacket = packet;
        }
    }
    return NULL;
}

const char *checkStreamMap(const GuardBytes &b, uint64_t mapStart, uint32_t coarseCount, uint32_t fineCount,
                           uint32_t clipPackets, bool walked)
{
    if (!b.has(mapStart, 4)) {
        return "entry-point map outside the file";
    }
    uint64_t coarse = mapStart + 4;
    uint64_t fine = mapStart + b.be32(mapStart);
    if (!b.has(coarse, (uint64_t)coarseCount * kCoarseEntry) || !b.has(fine, (uint64_t)fineCount * kFineEntry)) {
        return "entry points outside the file";
    }
    uint32_t previous = 0;
    for (uint32_t c = 0; c < coarseCount; ++c) {
        uint32_t fineRef = b.be32(coarse + (uint64_t)c * kCoarseEntry) >> 14;
        if (fineRef >= fineCount || fineRef < previous) {
            return "coarse entry point refers outside its fine entries";
        }
        previous = fineRef;
    }
    return walked ? checkMapOrder(b, coarse, fine, coarseCount, fineCount, clipPackets) : NULL;
}

const char *checkEntryPoints(const GuardBytes &b, uint64_t at, uint32_t clipPackets, GUARD_CLIP_FACTS_S *facts)
{
    if (!lengthFits(b, at)) {
        return "entry-point section outside the file";
    }
    if (b.be32(at) == 0) {
        return NULL; // no map; whether that will do is the playlist's to say
    }
    uint64_t mapPosition = at + 6; // behind the length, reserved bits and the map type
    if (!b.has(mapPosition, 2)) {
        return "entry-point map outside the file";
    }
    uint32_t streamCount = b.u8(mapPosition + 1);
    uint64_t entry = mapPosition + 2;
    if (!b.has(entry, (uint64_t)streamCount * kMapEntry)) {
        return "entry-point map table outside the file";
    }
    for (uint32_t s = 0; s < streamCount; ++s, entry += kMapEntry) {
        uint64_t packed = (uint64_t)b.be16(entry + 2) << 32 | b.be32(entry + 4);
        uint32_t fineCount = (uint32_t)(packed & 0x3FFFF);
        uint32_t coarseCount = (uint32_t)((packed >> 18) & 0xFFFF);
        const char *reason =
            checkStreamMap(b, mapPosition + b.be32(entry + 8), coarseCount, fineCount, clipPackets, s == 0);
        if (reason != NULL) {
            return reason;
        }
    }
    facts->bEntryMap = streamCount > 0;
    return NULL;
}

// The extension blocks; only the extent start points carry a count that
// the disc library allocates for before it looks at the length.
const char *checkExtensions(const GuardBytes &b, uint64_t at)
{
    if (at == 0) {
        return NULL;
    }
    if (!lengthFits(b, at) || !b.has(at, 12)) {
        return "extension data outside the file";
    }
    uint32_t entryCount = b.u8(at + 11);
    if (!b.has(at + 12, (uint64_t)entryCount * 12)) {
        return "extension table outside the file";
    }
    for (uint32_t e = 0; e < entryCount; ++e) {
        uint64_t entry = at + 12 + (uint64_t)e * 12;
        uint64_t start = at + b.be32(entry + 4);
        uint64_t length = b.be32(entry + 8);
        if (!b.has(start, length)) {
            return "extension block outside the file";
        }
        bool extentStarts = b.be16(entry) == 2 && b.be16(entry + 2) == 4;
        if (extentStarts && (length < 8 || (uint64_t)b.be32(start + 4) * 4 > length - 8)) {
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
    if (!guardHeaderIs(bytes, "HDMV") || !bytes.has(8, 20)) {
        return "not clip information";
    }
    const char *reason = checkClip(bytes);
    if (reason == NULL) {
        reason = checkSequences(bytes, bytes.be32(8), facts);
    }
    if (reason == NULL) {
        reason = checkProgrammes(bytes, bytes.be32(12));
    }
    if (reason == NULL) {
        reason = checkEntryPoints(bytes, bytes.be32(16), bytes.be32(kClipInfoStart + 16), facts);
    }
    if (reason == NULL) {
        reason = checkExtensions(bytes, bytes.be32(24));
    }
    return reason;
}
