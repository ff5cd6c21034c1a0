/*
 * Plays one Blu-ray title whose bytes are computed from their position, and answers the bd_ hooks
 * from it. install() points the hooks at this object, so it must outlive their use. Seeks and
 * reads share two positions: position_, where the next bytes come from, and tell_, which the
 * caller is told; a dropped unit moves the first but not the second. A seek sets both through
 * land() and leaves the step back over table packets to the next read. Content comes from fill(),
 * which builds each packet afresh through makePacket().
 */
#include "memory_disc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bd_double.h"

namespace memory_disc {
namespace {

constexpr uint16_t kLastPsiPid = 0x1001; // PAT, PMT and PCR lie at or below it

// Fills from the last byte backwards, lowest byte first, so bits that do not fit are dropped.
// 0x1234 in 4 bytes gives 00 00 12 34.
void putBigEndian(uint8_t *dst, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        dst[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

} // namespace

MemoryDisc::MemoryDisc(Title title) : title_(std::move(title))
{
    discInfo_.bluray_detected = 1;
}

MemoryDisc::~MemoryDisc() = default;

uint64_t MemoryDisc::packetNumber(const uint8_t *packet)
{
    uint64_t n = 0;
    for (int i = 8; i < 16; ++i) {
        n = (n << 8) | packet[i];
    }
    return n;
}

// The mask drops the flag bits that share byte 5 with the PID, PUSI (0x40) among them: bytes 0x50
// 0x11 give 0x1011.
uint16_t MemoryDisc::pid(const uint8_t *packet)
{
    return static_cast<uint16_t>(((packet[5] & 0x1F) << 8) | packet[6]);
}

void MemoryDisc::makePacket(uint64_t number, uint8_t *packet) const
{
    if (title_.makePacket) {
        title_.makePacket(number, packet);
        return;
    }
    uint16_t pid = title_.pidOf ? title_.pidOf(number) : kDefaultPid;
    bool pusi = title_.pusiOf && title_.pusiOf(number);
    putBigEndian(packet, number & 0x3FFFFFFF, 4);
    packet[4] = 0x47;
    packet[5] = static_cast<uint8_t>(((pid >> 8) & 0x1F) | (pusi ? 0x40 : 0));
    packet[6] = static_cast<uint8_t>(pid);
    // The counter follows the packet number, not the PID, so it does not run gapless within one
    // PID when PIDs are mixed.
    packet[7] = static_cast<uint8_t>(0x10 | (number & 0x0F));
    putBigEndian(packet + 8, number, 8);
    for (uint64_t i = 16; i < kPacketSize; ++i) {
        packet[i] = static_cast<uint8_t>(number * 7 + i);
    }
}

// Only the first and last packet can be partial: position 200 with len 400 takes 184 bytes of
// packet 1 from its offset 8, 192 of packet 2 and 24 of packet 3. The title's end is not checked
// here; callers bound the range.
void MemoryDisc::fill(uint64_t position, uint8_t *dst, size_t len) const
{
    uint8_t packet[kPacketSize];
    while (len > 0) {
        uint64_t number = position / kPacketSize;
        uint64_t inPacket = position % kPacketSize;
        size_t n = std::min<uint64_t>(len, kPacketSize - inPacket);
        makePacket(number, packet);
        std::memcpy(dst, packet + inPacket, n);
        dst += n;
        len -= n;
        position += n;
    }
}

std::vector<uint8_t> MemoryDisc::bytes(uint64_t position, size_t len) const
{
    std::vector<uint8_t> out(len);
    fill(position, out.data(), len);
    return out;
}

std::vector<uint8_t> MemoryDisc::bytesSkippingDropped(uint64_t position, size_t len) const
{
    std::vector<uint8_t> out;
    out.reserve(len);
    uint8_t unit[kUnitSize];
    // The result is shorter than len when the title ends first.
    while (out.size() < len && position < title_.size) {
        uint64_t unitNumber = position / kUnitSize;
        uint64_t unitEnd = std::min((unitNumber + 1) * kUnitSize, title_.size);
        if (title_.droppedUnits.count(unitNumber) != 0) {
            // A whole unit is added, not a jump to the next boundary, so the offset in the unit is
            // kept as in read(): from 100 in a dropped unit 0 it goes on at 6244.
            position += kUnitSize;
            continue;
        }
        size_t n = std::min<uint64_t>(unitEnd - position, len - out.size());
        fill(position, unit, n);
        out.insert(out.end(), unit, unit + n);
        position += n;
    }
    return out;
}

uint64_t MemoryDisc::titleSize() const
{
    return title_.reportedSize >= 0 ? static_cast<uint64_t>(title_.reportedSize) : title_.size;
}

// A start equal to position does not count. UINT64_MAX for none drops out of the caller's minimum,
// and the list need not be sorted.
uint64_t MemoryDisc::nextClipStart(uint64_t position) const
{
    uint64_t next = UINT64_MAX;
    for (uint64_t start : title_.clipStarts) {
        if (start > position && start < next) {
            next = start;
        }
    }
    return next;
}

void MemoryDisc::land(uint64_t position)
{
    position_ = position;
    tell_ = position;
    seekPending_ = true;
    // Forces the next read to check its unit again for dropping and stepping back, even when the
    // seek stays in the same unit.
    unitLoaded_ = false;
}

int64_t MemoryDisc::seek(uint64_t position)
{
    seeks.push_back(position);
    // A refused seek is still recorded and answers the old tell_, so the return value alone shows
    // that nothing moved.
    if (position >= titleSize()) {
        return static_cast<int64_t>(tell_);
    }
    uint64_t landing = position;
    if (!title_.entryPoints.empty()) {
        landing = 0;
        for (uint64_t entry : title_.entryPoints) {
            // The last match wins, which relies on ascending order. With entries 0, 6144 and
            // 12288, position 7000 lands on 6144.
            if (entry <= position) {
                landing = entry;
            }
        }
    }
    land(landing);
    return static_cast<int64_t>(tell_);
}

int64_t MemoryDisc::seekTime(uint64_t tick)
{
    timeSeeks.push_back(tick);
    if ((tick >> 33) != 0 || tick >= title_.durationTicks) {
        return static_cast<int64_t>(tell_);
    }
    // Stays 0 when the map is empty or starts after tick.
    uint64_t landing = 0;
    for (const TimePoint &point : title_.timeMap) {
        if (point.tick <= tick) {
            landing = point.offset;
        }
    }
    land(landing);
    return static_cast<int64_t>(tell_);
}

int MemoryDisc::read(unsigned char *buf, int len)
{
    // Numbered before any check, so failed and zero-length calls count too.
    int call = readCalls_++;
    readSizes.push_back(len);
    if (title_.failRead && title_.failRead(call, position_)) {
        return -1;
    }
    if (len <= 0) {
        return 0;
    }
    if (title_.readLimit) {
        len = std::min(len, title_.readLimit(position_, len));
    }
    int out = 0;
    while (out < len && position_ < title_.size) {
        // The out > 0 test lets a read that begins on a clip start go on; without it such a read
        // would return 0 for ever.
        if (out > 0 && std::find(title_.clipStarts.begin(), title_.clipStarts.end(), position_) !=
                           title_.clipStarts.end()) {
            break; // a read does not cross into the next clip
        }
        if (!unitLoaded_) {
            if (title_.droppedUnits.count(position_ / kUnitSize) != 0) {
                // tell_ is left behind on purpose. seekPending_ also stays set, so a step back
                // still due happens in the unit read next.
                position_ += kUnitSize;
                break;
            }
            unitLoaded_ = true;
            if (seekPending_) {
                seekPending_ = false;
                uint8_t packet[kPacketSize];
                // The remainder test keeps the step inside the unit. Landing on 6528 with table
                // packets at 6144 and 6336 moves back to 6144; a packet with a higher PID ends the
                // walk.
                while (title_.stepBack && position_ % kUnitSize >= kPacketSize) {
                    fill(position_ - kPacketSize, packet, kPacketSize);
                    if (pid(packet) > kLastPsiPid) {
                        break;
                    }
                    position_ -= kPacketSize;
                    tell_ -= kPacketSize;
                }
            }
        }
        uint64_t unitEnd = (position_ / kUnitSize + 1) * kUnitSize;
        // One pass copies up to the nearest of unit end, title end and next clip start, so the
        // checks above run again at each of them.
        uint64_t stop = std::min({unitEnd, title_.size, nextClipStart(position_)});
        uint64_t n = std::min<uint64_t>(stop - position_, static_cast<uint64_t>(len - out));
        fill(position_, buf + out, n);
        out += static_cast<int>(n);
        position_ += n;
        tell_ += n;
        // A read that stops inside a unit leaves it loaded, and the next one goes on there without
        // a new drop check.
        if (position_ % kUnitSize == 0) {
            unitLoaded_ = false;
        }
    }
    return out;
}

void MemoryDisc::install()
{
    bd_double::Hooks &h = bd_double::hooks();
    h.open = [this](const char *path, const char *) {
        openedPath = path;
        return bd_double::fakeDisc();
    };
    h.close = [this](BLURAY *) { releases.push_back("bd_close"); };
    h.discInfo = [this](BLURAY *) { return &discInfo_; };
    h.getTitles = [](BLURAY *, uint8_t, uint32_t) { return uint32_t{1}; };
    h.titleInfo = [this](BLURAY *, uint32_t index, unsigned) -> BLURAY_TITLE_INFO * {
        if (index != 0) {
            return nullptr;
        }
        // Zeroed memory leaves the other fields 0 and their pointers null. It comes from calloc
        // because the freeTitleInfo hook releases it with free.
        auto *info = static_cast<BLURAY_TITLE_INFO *>(std::calloc(1, sizeof(BLURAY_TITLE_INFO)));
        info->playlist = title_.playlist;
        info->duration = title_.durationTicks;
        return info;
    };
    h.freeTitleInfo = [this](BLURAY_TITLE_INFO *info) {
        releases.push_back("bd_free_title_info");
        std::free(info);
    };
    h.selectPlaylist = [this](BLURAY *, uint32_t playlist) {
        selectedPlaylists.push_back(playlist);
        return 1;
    };
    h.setSeekFlag = [this](BLURAY *, int flag) {
        seekFlags.push_back(flag);
        return 0;
    };
    h.seek = [this](BLURAY *, uint64_t position) { return seek(position); };
    h.seekTime = [this](BLURAY *, uint64_t tick) { return seekTime(tick); };
    h.tell = [this](BLURAY *) { return tell(); };
    h.read = [this](BLURAY *, unsigned char *buf, int len) { return read(buf, len); };
    h.titleSize = [this](BLURAY *) { return titleSize(); };
}

} // namespace memory_disc
