// SPDX-License-Identifier: LGPL-2.1-or-later
#include "title_reader.h"

#include <algorithm>

namespace scripted {
namespace {

// Serves reads and seeks from a Title's computed bytes. position_ is the byte read next and tell_
// the answer given to callers; both seeks set them equal through land(), which also arms the step
// back that the next loaded unit carries out. They drift apart when read() skips a dropped unit,
// since position_ alone moves.
constexpr uint16_t kLastPsiPid = 0x1001; // PAT, PMT and PCR lie at or below it

} // namespace

uint64_t TitleReader::nextClipStart(uint64_t position) const
{
    uint64_t next = UINT64_MAX;
    for (uint64_t start : title_->clipStarts) {
        // Strictly greater: a clip start at position itself would give read() a span of zero bytes
        // and its loop would never advance.
        if (start > position && start < next) {
            next = start;
        }
    }
    return next;
}

void TitleReader::land(uint64_t position)
{
    position_ = position;
    tell_ = position;
    seekPending_ = true;
    unitLoaded_ = false;
}

int64_t TitleReader::seek(uint64_t position)
{
    if (position >= title_->titleSize()) {
        return static_cast<int64_t>(tell_);
    }
    const std::vector<uint64_t> &entries = title_->entryPoints;
    uint64_t landing = position;
    if (!entries.empty()) {
        // Needs entryPoints in ascending order; a target before the first entry lands on byte 0.
        auto after = std::upper_bound(entries.begin(), entries.end(), position);
        landing = after == entries.begin() ? 0 : *(after - 1);
    }
    land(landing);
    return static_cast<int64_t>(tell_);
}

int64_t TitleReader::seekTime(uint64_t tick)
{
    if ((tick >> 33) != 0 || tick >= title_->durationTicks) {
        return static_cast<int64_t>(tell_);
    }
    const std::vector<TimePoint> &map = title_->timeMap;
    auto after = std::upper_bound(map.begin(), map.end(), tick,
                                  [](uint64_t t, const TimePoint &point) { return t < point.tick; });
    land(after == map.begin() ? 0 : (after - 1)->offset);
    return static_cast<int64_t>(tell_);
}

void TitleReader::stepBackOverTables()
{
    uint8_t packet[kPacketSize];
    // Goes on while a whole packet lies before position_ in this unit: from 6528 (offset 384) it
    // can step to 6336, then 6144, where it stops.
    while (position_ % kUnitSize >= kPacketSize) {
        title_->fill(position_ - kPacketSize, packet, kPacketSize);
        if (Title::pid(packet) > kLastPsiPid) {
            break;
        }
        position_ -= kPacketSize;
        tell_ -= kPacketSize;
    }
}

int TitleReader::read(unsigned char *buf, int len)
{
    if (len <= 0) {
        return 0;
    }
    if (title_->readLimit) {
        len = std::min(len, title_->readLimit(position_, len));
    }
    const std::vector<uint64_t> &clipStarts = title_->clipStarts;
    int out = 0;
    while (out < len && position_ < title_->size) {
        if (out > 0 && std::find(clipStarts.begin(), clipStarts.end(), position_) != clipStarts.end()) {
            break; // a read does not cross into the next clip
        }
        if (!unitLoaded_) {
            if (title_->droppedUnits.count(position_ / kUnitSize) != 0) {
                // The offset within the unit is kept, and seekPending_ stays set, so a step back
                // waits for the next unit that loads.
                position_ += kUnitSize;
                break;
            }
            unitLoaded_ = true;
            if (seekPending_) {
                seekPending_ = false;
                if (title_->stepBack) {
                    stepBackOverTables();
                }
            }
        }
        uint64_t unitEnd = (position_ / kUnitSize + 1) * kUnitSize;
        // From position 6000 the unit ends at 6144, so this pass copies at most 144 bytes.
        uint64_t stop = std::min({unitEnd, title_->size, nextClipStart(position_)});
        uint64_t n = std::min<uint64_t>(stop - position_, static_cast<uint64_t>(len - out));
        title_->fill(position_, buf + out, n);
        out += static_cast<int>(n);
        position_ += n;
        tell_ += n;
        // A read that ends inside a unit leaves it loaded, so the next one continues without
        // checking for a drop again.
        if (position_ % kUnitSize == 0) {
            unitLoaded_ = false;
        }
    }
    return out;
}

} // namespace scripted
