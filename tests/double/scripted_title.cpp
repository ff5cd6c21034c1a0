// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bdmv_stream_attributes.h"
#include "scripted_title.h"

#include <algorithm>
#include <cstring>

namespace scripted {
namespace {

// Bits above the given width are lost without notice, so the caller picks a width that holds the
// value.
void putBigEndian(uint8_t *dst, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        dst[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

} // namespace

uint64_t Title::titleSize() const
{
    // A reported size of 0 is a real answer; only a negative one falls back to size.
    return reportedSize >= 0 ? static_cast<uint64_t>(reportedSize) : size;
}

std::vector<PlaylistEntry> Title::listedTitles() const
{
    // A titleList that is set but empty means a disc with no titles, unlike an unset one, which
    // gives the single default entry.
    return titleList ? *titleList : std::vector<PlaylistEntry>{{playlist, durationTicks}};
}

std::optional<PlaylistEntry> Title::playlistInfo(uint32_t number) const
{
    // Listed titles are searched first, so they win when a number is also in describedPlaylists.
    // The entry is returned as a copy, because the lists searched are temporaries.
    for (const std::vector<PlaylistEntry> &entries : {listedTitles(), describedPlaylists}) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [number](const PlaylistEntry &e) { return e.playlist == number; });
        if (it != entries.end()) {
            return *it;
        }
    }
    return std::nullopt;
}

bool Title::hasPlaylist(uint32_t number) const
{
    // A number in unlistedPlaylists can be selected although playlistInfo() finds nothing for it.
    return playlistInfo(number).has_value() || unlistedPlaylists.count(number) != 0;
}

int32_t Title::programmesAnswered() const
{
    // An explicit count is not checked against the lists, so the two may disagree;
    // fillProgrammes() clamps it.
    return programmeCount ? *programmeCount : static_cast<int32_t>(programmes.size());
}

// Reads back what makeOne() wrote at bytes 8 to 15. Packets from a makePacket callback give a
// number only if they keep it there.
uint64_t Title::packetNumber(const uint8_t *packet)
{
    uint64_t n = 0;
    for (int i = 8; i < 16; ++i) {
        n = (n << 8) | packet[i];
    }
    return n;
}

uint16_t Title::pid(const uint8_t *packet)
{
    return static_cast<uint16_t>(((packet[5] & 0x1F) << 8) | packet[6]);
}

void Title::makeOne(uint64_t number, uint8_t *packet) const
{
    // The callback must fill all 192 bytes, as the buffer handed to it is not cleared.
    if (makePacket) {
        makePacket(number, packet);
        return;
    }
    uint16_t pid = pidOf ? pidOf(number) : kDefaultPid;
    bool pusi = pusiOf && pusiOf(number);
    putBigEndian(packet, number & 0x3FFFFFFF, 4);
    packet[4] = 0x47;
    packet[5] = static_cast<uint8_t>(((pid >> 8) & 0x1F) | (pusi ? 0x40 : 0));
    packet[6] = static_cast<uint8_t>(pid);
    packet[7] = static_cast<uint8_t>(0x10 | (number & 0x0F));
    putBigEndian(packet + 8, number, 8);
    for (uint64_t i = 16; i < kPacketSize; ++i) {
        packet[i] = static_cast<uint8_t>(number * 7 + i);
    }
}

// Walks a byte range packet by packet for fill() and matches(). piece gets the offset in the
// range, the bytes and their count, and returns false to stop. The bytes are valid only during
// that call, since the next packet overwrites the buffer.
template <typename Piece> bool Title::eachPiece(uint64_t position, size_t len, Piece &&piece) const
{
    uint8_t packet[kPacketSize];
    size_t done = 0;
    while (done < len) {
        uint64_t inPacket = position % kPacketSize;
        // Position 100 with len 200 gives 92 bytes at offset 0, then 108 at offset 92.
        size_t n = std::min<uint64_t>(len - done, kPacketSize - inPacket);
        makeOne(position / kPacketSize, packet);
        if (!piece(done, packet + inPacket, n)) {
            return false;
        }
        done += n;
        position += n;
    }
    return true;
}

void Title::fill(uint64_t position, uint8_t *dst, size_t len) const
{
    eachPiece(position, len, [dst](size_t at, const uint8_t *piece, size_t n) {
        std::memcpy(dst + at, piece, n);
        return true;
    });
}

std::vector<uint8_t> Title::bytes(uint64_t position, size_t len) const
{
    std::vector<uint8_t> out(len);
    fill(position, out.data(), len);
    return out;
}

// Compares without building the expected bytes as a whole, and ends at the first piece that
// differs. A len of 0 matches.
bool Title::matches(uint64_t position, const uint8_t *got, size_t len) const
{
    return eachPiece(position, len,
                     [got](size_t at, const uint8_t *piece, size_t n) { return std::memcmp(got + at, piece, n) == 0; });
}

std::vector<uint8_t> Title::bytesSkippingDropped(uint64_t position, size_t len) const
{
    std::vector<uint8_t> out;
    out.reserve(len);
    uint8_t unit[kUnitSize];
    while (out.size() < len && position < size) {
        uint64_t unitNumber = position / kUnitSize;
        uint64_t unitEnd = std::min((unitNumber + 1) * kUnitSize, size);
        if (droppedUnits.count(unitNumber) != 0) {
            position += kUnitSize;
            continue;
        }
        // Never more than one unit, so the piece fits the buffer.
        size_t n = std::min<uint64_t>(unitEnd - position, len - out.size());
        fill(position, unit, n);
        out.insert(out.end(), unit, unit + n);
        position += n;
    }
    return out;
}

BLURAY_STREAM_INFO_S stream(uint16_t pid, uint8_t codingType, uint8_t format, uint8_t rate, const char *lang)
{
    BLURAY_STREAM_INFO_S s{};
    s.pid = pid;
    s.coding_type = codingType;
    s.format = format;
    s.rate = rate;
    // The + 1 takes the terminator along when it fits; a longer text is cut to the field, leaving
    // no terminator. lang must not be null.
    std::memcpy(s.lang, lang, std::min(sizeof(s.lang), std::strlen(lang) + 1));
    return s;
}

Title featureTitle(uint64_t size, uint64_t durationTicks)
{
    Title t;
    t.size = size;
    t.playlist = 1;
    t.durationTicks = durationTicks;
    t.pidOf = [](uint64_t n) { return n % 4 == 1 ? kAudioPid : kVideoPid; };
    // Audio packets 1, 65, 129 and so on start a unit; video packets do so at multiples of
    // kHeadEvery, where the entry points lie.
    t.pusiOf = [](uint64_t n) { return n % 4 == 1 ? n % 64 == 1 : n % kHeadEvery == 0; };
    // Head h gets the first tick whose even share of the title reaches it.
    const uint64_t packets = size / kPacketSize;
    // A size below one packet gives no heads, so the division by packets is never reached with 0.
    // Counting upwards keeps both lists ascending.
    for (uint64_t head = 0; head < packets; head += kHeadEvery) {
        t.entryPoints.push_back(head * kPacketSize);
        // Adding packets - 1 rounds up. For a head at packet 64 of 1000 and 90001 ticks the result
        // is 5761; rounding down gives 5760, whose share is still packet 63.
        t.timeMap.push_back({(head * durationTicks + packets - 1) / packets, head * kPacketSize});
    }
    // One programme with three streams; pidOf hands out only the PIDs of the first two.
    t.programmes = {{stream(kVideoPid, 0x1B, bdmv::video_format::k1080p, bdmv::frame_rate::k23_976),
                     stream(kAudioPid, 0x81, bdmv::audio_format::kMultichannel, bdmv::audio_rate::k48k, "eng"),
                     stream(0x1200, 0x90, 0, 0, "eng")}};
    return t;
}

} // namespace scripted
