// SPDX-License-Identifier: LGPL-2.1-or-later
// mkdisc: writes Blu-ray folder trees (BDMV/) that libbluray opens like a
// pressed disc, plus a truth file that tells tests what libbluray will report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bdmv_stream_attributes.h"
#include "bdmv_units.h"

namespace mkdisc {

inline constexpr uint32_t kTicksPerSecond = bdmv::kClockHz;         // PTS clock
inline constexpr uint32_t kPacketSize = bdmv::kSourcePacketSize;    // source packet
inline constexpr uint32_t kUnitPackets = bdmv::kAlignedUnitPackets; // one aligned unit
inline constexpr uint16_t kPcrPid = 0x1001;
inline constexpr uint16_t kNullPid = 0x1FFF;

// ---------------------------------------------------------------- description

// A packet of a clip: by number, or as the first packet of PES number `pes`
// (counted from 0) of `pid`, resolved once the clip is laid out.
struct PacketRef {
    int64_t packet = -1; // -1: use pid and pes
    uint16_t pid = 0;
    uint32_t pes = 0;
};

// What the clip information records for one elementary stream.
struct StreamAttributes {
    uint16_t pid = 0;
    uint8_t codingType = 0;
    uint8_t format = 0;   // video format or audio presentation type
    uint8_t rate = 0;     // frame-rate or sampling-frequency code
    uint8_t aspect = 0;   // video only
    uint8_t ocFlag = 0;   // video only
    uint8_t charCode = 0; // text subtitle only
    std::string lang;     // audio and subtitle streams, three letters
};

struct StreamDesc : StreamAttributes {
    uint32_t pesPeriod = 0;  // ticks between PES packets; 0 picks one by kind
    uint32_t pesPackets = 0; // transport packets per PES; 0 picks one by kind
    uint32_t keyPackets = 0; // video: transport packets per key-frame PES
    // PES numbers whose first packet carries the priority or the error bit
    // instead of the payload unit start indicator.
    std::vector<uint32_t> priorityStarts;
    std::vector<uint32_t> errorStarts;
};

struct ProgrammeDesc {
    uint16_t pmtPid = 0x0100;
    std::vector<StreamDesc> streams;
};

struct JunkDesc {
    PacketRef at; // junk goes right before this packet
    uint32_t bytes = 100;
    uint8_t value = 0xA5;
    bool keepUnitAlignment = true; // cut as many bytes off the end of the unit
};

struct DamageDesc {
    std::vector<PacketRef> badSync; // sync byte replaced by badSyncValue
    uint8_t badSyncValue = 0x00;
    std::vector<JunkDesc> junk;
    int64_t truncateBytes = -1; // -1: keep the whole file
};

struct ClipDesc {
    uint32_t number = 1;
    uint64_t duration = 200ull * kTicksPerSecond; // ticks, even
    uint64_t startPts = 0;                        // first PTS; 0 lets the generator choose
    uint32_t packetsPerSecond = 0;                // peak multiplex rate; 0: from the streams' needs
    uint32_t keyInterval = kTicksPerSecond;
    // The first entry point at packet 0, when nothing of the video stands
    // before the first key frame: libbluray looks up packet 0's time as a
    // title starts there, and complains when no entry point answers. False
    // keeps it at the key frame (to show what libbluray does before one).
    bool firstEntryAtStart = true;
    std::vector<ProgrammeDesc> programmes;
    DamageDesc damage;
    // Wrap this transport stream (192- or 188-byte packets) instead of generating
    // one; streams listed in `programmes` then only override attributes by PID.
    std::string fromTs;
};

struct PlayItemDesc {
    uint32_t clip = 1;
    uint8_t connection = 1; // connection condition: 1, 5 or 6
    int64_t inTime = -1;    // ticks after the clip's first PTS; -1: start of the clip
    int64_t outTime = -1;   // ticks after the clip's first PTS; -1: end of the clip
};

struct PlaylistDesc {
    uint32_t number = 0;
    std::vector<PlayItemDesc> items;
    std::vector<uint64_t> chapters{0}; // title times in ticks, one mark each
};

struct DiscDesc {
    std::vector<ClipDesc> clips;
    std::vector<PlaylistDesc> playlists;
    bool backup = false; // also write BDMV/BACKUP copies
};

DiscDesc descriptionFromJson(const nlohmann::json &json);
DiscDesc loadDescription(const std::filesystem::path &file);

struct PresetInfo {
    std::string name;
    std::string purpose;
};
const std::vector<PresetInfo> &presetList();
DiscDesc presetDescription(std::string_view name); // throws for an unknown name

// A disc wrapping one transport stream (see ClipDesc::fromTs). What the
// stream itself tells decides; a value given here that contradicts it is
// refused, and one it cannot tell is taken as given.
struct WrapOptions {
    uint8_t videoFormat = 0; // 0: from the stream's picture size and scan
    uint8_t frameRate = 0;   // 0: from the stream's header or its PTS spacing
    uint8_t audioFormat = 0; // 0: from each audio header's channels; stereo where none is read
    uint8_t audioRate = 0;   // 0: from each audio header's sampling rate; 48 kHz where none is read
    std::string lang = "eng";
    uint32_t playlist = 0;
};
DiscDesc wrapDescription(const std::filesystem::path &ts, const WrapOptions &options);

// ---------------------------------------------------------------- truth

struct EntryPointTruth {
    uint32_t packet = 0;   // source packet number in the clip
    uint64_t pts = 0;      // exact PTS of the key frame
    uint64_t time = 0;     // as the entry-point map keeps it: pts with the low 9 bits cleared
    int64_t titleTime = 0; // on the title's time line: bd_seek_time(t) lands on the last entry point
                           // with titleTime <= t; before its item's titleTime when timed before inTime
    uint64_t offset = 0;   // title byte offset (bd_seek, bd_seek_time)
};

struct PesStartTruth {
    uint32_t packet = 0; // source packet number before damage
    uint64_t offset = 0; // title byte offset where the packet really lies
    uint64_t pts = 0;
    std::string mark; // "start", "priority" or "error"
};

struct PidTruth {
    uint16_t pid = 0;
    std::vector<PesStartTruth> starts;
};

struct ItemTruth {
    uint32_t clip = 0;
    uint8_t connection = 1;
    uint64_t inTime = 0, outTime = 0;        // clip PTS, ticks
    uint32_t startPacket = 0, endPacket = 0; // clip packets libbluray reads
    uint64_t titleOffset = 0;                // title byte offset of startPacket
    uint64_t titleTime = 0;                  // title time of inTime
    bool wholeClip = false;                  // in/out cover every PTS of the clip
    std::vector<EntryPointTruth> entryPoints;
    std::vector<PidTruth> pes;
};

struct ChapterTruth {
    uint64_t time = 0;   // title time
    uint64_t offset = 0; // title byte offset libbluray gives the mark
};

struct PlaylistTruth {
    uint32_t number = 0;
    uint64_t duration = 0; // ticks
    uint64_t size = 0;     // bd_get_title_size
    int64_t duplicateOf = -1;
    std::vector<ChapterTruth> chapters;
    std::vector<ItemTruth> items;
};

struct ProgrammeTruth {
    uint16_t pmtPid = 0;
    uint32_t spnStart = 0;
    std::vector<StreamAttributes> streams;
};

struct JunkTruth {
    uint32_t packet = 0;
    uint32_t bytes = 0;
    uint64_t fileOffset = 0;
    bool keepUnitAlignment = true;
};

struct DamageTruth {
    std::vector<uint32_t> badSyncPackets;
    std::vector<JunkTruth> junk;
    int64_t truncatedTo = -1;
};

struct ClipTruth {
    uint32_t number = 0;
    std::string m2ts;     // relative to the disc folder
    uint32_t packets = 0; // clip information's packet count
    uint64_t fileSize = 0;
    uint64_t firstPts = 0, endPts = 0;
    uint32_t packetsPerSecond = 0; // peak multiplex rate; a wrapped stream's average
    uint16_t videoPid = 0;         // stream of the entry-point map
    std::vector<ProgrammeTruth> programmes;
    DamageTruth damage;
};

struct Truth {
    std::vector<PlaylistTruth> playlists;
    std::vector<ClipTruth> clips;

    const PlaylistTruth &playlist(uint32_t number) const; // throws when absent
    const ClipTruth &clip(uint32_t number) const;
};

nlohmann::json truthToJson(const Truth &truth);
Truth truthFromJson(const nlohmann::json &json);
Truth loadTruth(const std::filesystem::path &file);

// ---------------------------------------------------------------- writing

// Writes dir/BDMV/... and dir/truth.json; returns the truth. Replaces only
// what mkdisc wrote there before; throws when dir holds anything else,
// unless force, which sets a foreign BDMV/ and truth.json aside.
Truth writeDisc(const DiscDesc &disc, const std::filesystem::path &dir, bool force = false);
Truth writePreset(std::string_view name, const std::filesystem::path &dir, bool force = false);

} // namespace mkdisc
