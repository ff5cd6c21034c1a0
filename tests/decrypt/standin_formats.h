// SPDX-License-Identifier: LGPL-2.1-or-later
// What the test discs and the decryption stand-ins agree on: the text of
// AACS/Unit_Key_RO.inf and BDSVM/00000.svm, and the two reversible scrambles.
// Shared by the stand-ins (which must not throw) and the disc helper.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bdmv_units.h"

namespace qo_standin {

inline constexpr size_t kUnitBytes = bdmv::kAlignedUnitSize;
inline constexpr size_t kPacketBytes = bdmv::kSourcePacketSize;
inline constexpr size_t kUnitPackets = kUnitBytes / kPacketBytes;
inline constexpr uint8_t kCopyPermissionBits = 0xC0; // byte 0 of a source packet's header
inline constexpr size_t kAacsClearBytes = 16;        // a unit's first bytes stay clear, as in AACS
inline constexpr size_t kBdplusPatchAt = 8;          // in each packet: the first payload bytes
inline constexpr size_t kBdplusPatchBytes = 4;

using Key = std::array<uint8_t, 16>;

// Unit_Key_RO.inf: these lines at the start of the file, "name value" each;
// whatever follows them is ignored (but read: the file is read whole).
inline constexpr std::string_view kAacsMagic = "QO-STANDIN-AACS 1";
inline constexpr std::string_view kAacsKey = "key";                // 32 hex digits
inline constexpr std::string_view kAacsNeedsDrive = "needs-drive"; // 0 or 1
inline constexpr std::string_view kAacsOutcome = "outcome";        // 0 or a libaacs error code
inline constexpr std::string_view kAacsVolumeId = "vid";           // 32 hex digits
// 00000.svm: the same way.
inline constexpr std::string_view kBdplusMagic = "QO-STANDIN-BDPLUS 1";
inline constexpr std::string_view kBdplusKey = "key";
inline constexpr std::string_view kBdplusGeneration = "generation";
inline constexpr std::string_view kBdplusDate = "date";

// A volume ID beginning with these bytes is one the BD+ stand-in refuses at
// bdplus_init: libbluray hands that library nothing else from the disc
// before it decides (its files come only after, through the callback).
inline constexpr std::string_view kRefusedVolumePrefix = "NO-BDPLUS";

struct AacsKeyFile {
    Key key{};
    bool needsDrive = false;
    int outcome = 0;
    Key volumeId{};
};

struct BdplusFile {
    Key key{};
    uint32_t generation = 0;
    uint32_t date = 0;
};

// ---------------------------------------------------------------- reading

// The value of line "name value" among the lines after the magic one.
inline std::string_view fieldValue(std::string_view text, std::string_view name) noexcept
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ' ') {
            return line.substr(name.size() + 1);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return {};
}

inline bool parseKey(std::string_view hex, Key &key) noexcept
{
    if (hex.size() != key.size() * 2) {
        return false;
    }
    for (size_t i = 0; i < key.size(); ++i) {
        const char *from = hex.data() + 2 * i;
        if (std::from_chars(from, from + 2, key[i], 16).ptr != from + 2) {
            return false;
        }
    }
    return true;
}

template <typename Number> bool parseNumber(std::string_view text, Number &value) noexcept
{
    return !text.empty() &&
           std::from_chars(text.data(), text.data() + text.size(), value).ptr == text.data() + text.size();
}

// The header is looked for in the first bytes only: a large file is still
// read whole by the stand-in, but its tail is never parsed.
inline std::string_view headerText(const uint8_t *bytes, size_t size) noexcept
{
    return {reinterpret_cast<const char *>(bytes), size < 1024 ? size : 1024};
}

inline bool parseAacsKeyFile(std::string_view text, AacsKeyFile &out) noexcept
{
    int needsDrive = 0;
    if (text.substr(0, kAacsMagic.size()) != kAacsMagic || !parseKey(fieldValue(text, kAacsKey), out.key) ||
        !parseNumber(fieldValue(text, kAacsNeedsDrive), needsDrive) ||
        !parseNumber(fieldValue(text, kAacsOutcome), out.outcome) ||
        !parseKey(fieldValue(text, kAacsVolumeId), out.volumeId)) {
        return false;
    }
    out.needsDrive = needsDrive != 0;
    return true;
}

inline bool parseBdplusFile(std::string_view text, BdplusFile &out) noexcept
{
    return text.substr(0, kBdplusMagic.size()) == kBdplusMagic && parseKey(fieldValue(text, kBdplusKey), out.key) &&
           parseNumber(fieldValue(text, kBdplusGeneration), out.generation) &&
           parseNumber(fieldValue(text, kBdplusDate), out.date);
}

// ---------------------------------------------------------------- scrambles

// A keystream of xorshift64* seeded from a key and a few numbers.
class Keystream {
public:
    Keystream(const Key &key, uint64_t a, uint64_t b) noexcept
    {
        state_ = 0x9E3779B97F4A7C15ull ^ a ^ (b << 32) ^ (b >> 32);
        for (uint8_t byte : key) {
            state_ = (state_ ^ byte) * 0x100000001B3ull;
        }
        state_ |= 1;
    }
    uint8_t next() noexcept
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<uint8_t>((state_ * 0x2545F4914F6CDD1Dull) >> 56);
    }

private:
    uint64_t state_ = 0;
};

// The AACS layer: bytes 16 to the end of a unit, keyed by the unit key and
// the unit's clear first bytes (so it needs no position). Its own inverse.
inline void aacsScramble(const Key &key, uint8_t *unit) noexcept
{
    uint64_t a = 0, b = 0;
    for (size_t i = 0; i < 8; ++i) {
        a = a << 8 | unit[i];
        b = b << 8 | unit[8 + i];
    }
    Keystream stream(key, a, b);
    for (size_t i = kAacsClearBytes; i < kUnitBytes; ++i) {
        unit[i] ^= stream.next();
    }
}

// The BD+ layer: a few payload bytes of each packet, keyed by the clip and
// the packet's number in its file (so a reader must keep the position). Its
// own inverse.
inline void bdplusScramble(const Key &key, uint32_t clip, uint64_t packetNumber, uint8_t *packet) noexcept
{
    Keystream stream(key, packetNumber, clip);
    for (size_t i = 0; i < kBdplusPatchBytes; ++i) {
        packet[kBdplusPatchAt + i] ^= stream.next();
    }
}

} // namespace qo_standin
