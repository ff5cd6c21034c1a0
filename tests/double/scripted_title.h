// SPDX-License-Identifier: LGPL-2.1-or-later
// A Blu-ray title held as a description: its bytes are a function of their
// position, so a title of any size (beyond 4 GiB too) costs no memory, and a
// test compares what it was handed with bytes()/matches() of the position.
//
// 192-byte source packets, packet n with
//   bytes 0-3   n (low 30 bits, big-endian: copy-permission bits 0)
//   byte  4     0x47
//   bytes 5-6   the PID of pidOf(n) (0x1011 unless told), PUSI from pusiOf(n)
//   byte  7     0x10 | (n & 15)
//   bytes 8-15  n, 64 bits big-endian (packetNumber() reads it back)
//   bytes 16-   (n * 7 + i) & 0xFF
// unless makePacket builds the packets itself.
//
// How libbluray reads and seeks such a title is TitleReader's; what the disc
// answers about it (title list, sizes, stream lists) ScriptedDisc's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <libbluray/bluray.h>

#include "bdmv_units.h"
#include "qo_bluray_ext.h"

namespace scripted {

inline constexpr uint64_t kPacketSize = bdmv::kSourcePacketSize;
inline constexpr uint64_t kUnitSize = bdmv::kAlignedUnitSize;
inline constexpr uint16_t kDefaultPid = 0x1011;

struct TimePoint {
    uint64_t tick = 0;   // 90 kHz
    uint64_t offset = 0; // title byte where bd_seek_time lands
};

// A playlist as the title list or its own information describes it.
struct PlaylistEntry {
    uint32_t playlist = 0;
    uint64_t durationTicks = 0; // 90 kHz
};

struct Title {
    uint64_t size = 0;          // bytes that bd_read delivers up to the end
    int64_t reportedSize = -1;  // bd_get_title_size (and bd_seek's bound); -1: size
    uint32_t playlist = 0;      // the title's own playlist
    uint64_t durationTicks = 0; // 90 kHz
    // bd_get_titles' list in order; unset: this title alone.
    std::optional<std::vector<PlaylistEntry>> titleList;
    // Playlists that the list leaves out (shorter ones, duplicates) and
    // bd_select_playlist takes all the same: those of unlistedPlaylists
    // bd_get_playlist_info cannot describe, the described ones it can.
    std::set<uint32_t> unlistedPlaylists;
    std::vector<PlaylistEntry> describedPlaylists;

    // bd_seek lands on the greatest entry point at or before its target
    // (ascending; empty: on the target itself); bd_seek_time on the offset
    // of the greatest time point at or before its tick (none: byte 0).
    std::vector<uint64_t> entryPoints;
    std::vector<TimePoint> timeMap;
    // A read stops at a clip start once it has delivered something.
    std::vector<uint64_t> clipStarts;
    // The first read after a seek steps back over PAT, PMT and PCR packets.
    bool stepBack = false;
    // Units (byte / 6144) whose first packet has lost its sync byte.
    std::set<uint64_t> droppedUnits;
    // Caps the bytes of one bd_read call (short reads).
    std::function<int(uint64_t position, int len)> readLimit;

    std::function<uint16_t(uint64_t packet)> pidOf;
    std::function<bool(uint64_t packet)> pusiOf;
    std::function<void(uint64_t packet, uint8_t *bytes)> makePacket; // 192 bytes

    // The extension's stream lists, one a programme; the programme count it
    // answers is their number unless programmeCount says otherwise.
    std::vector<std::vector<BLURAY_STREAM_INFO_S>> programmes;
    std::optional<int32_t> programmeCount;

    uint64_t titleSize() const;
    std::vector<PlaylistEntry> listedTitles() const;
    // What bd_get_playlist_info describes: a listed or a described playlist.
    std::optional<PlaylistEntry> playlistInfo(uint32_t number) const;
    // Whether bd_select_playlist takes the playlist.
    bool hasPlaylist(uint32_t number) const;
    int32_t programmesAnswered() const;

    // The title's bytes as a straight read delivers them.
    void fill(uint64_t position, uint8_t *dst, size_t len) const;
    std::vector<uint8_t> bytes(uint64_t position, size_t len) const;
    bool matches(uint64_t position, const uint8_t *bytes, size_t len) const;
    // The straight bytes from `position` with the dropped units left out, as
    // a reader that goes on behind each of them gets them.
    std::vector<uint8_t> bytesSkippingDropped(uint64_t position, size_t len) const;

    static uint64_t packetNumber(const uint8_t *packet);
    static uint16_t pid(const uint8_t *packet);

private:
    void makeOne(uint64_t number, uint8_t *packet) const;
    // piece(offset in the range, bytes, count) for each packet's share of
    // [position, position + len); stops where it answers false.
    template <typename Piece> bool eachPiece(uint64_t position, size_t len, Piece &&piece) const;
};

BLURAY_STREAM_INFO_S stream(uint16_t pid, uint8_t codingType, uint8_t format = 0, uint8_t rate = 0,
                            const char *lang = "");

// A feature title: video with every fourth packet audio (k % 4 == 1), a
// video PES starting every kHeadEvery packets and an audio one every 64; an
// entry point on each video PES start, its time spread evenly over the
// duration; one
// programme of H.264 video, AC-3 audio and a PG stream.
inline constexpr uint16_t kVideoPid = 0x1011;
inline constexpr uint16_t kAudioPid = 0x1100;
inline constexpr uint64_t kHeadEvery = 16;
Title featureTitle(uint64_t size = 3 * 1024 * 1024 + 7 * kPacketSize, uint64_t durationTicks = 200ull * bdmv::kClockHz);

} // namespace scripted
