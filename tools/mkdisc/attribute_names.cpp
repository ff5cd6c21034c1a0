// SPDX-License-Identifier: LGPL-2.1-or-later
#include "attribute_names.h"

#include <charconv>
#include <cstdio>

#include "bdmv_stream_attributes.h"

namespace mkdisc {

namespace vf = bdmv::video_format;
namespace fr = bdmv::frame_rate;
namespace af = bdmv::audio_format;
namespace ar = bdmv::audio_rate;

const std::vector<AttributeName> &videoFormatNames()
{
    // Built on the first call and kept until the process ends, so callers may hold the reference.
    static const std::vector<AttributeName> table = {{vf::k480i, "480i"},   {vf::k576i, "576i"}, {vf::k480p, "480p"},
                                                     {vf::k1080i, "1080i"}, {vf::k720p, "720p"}, {vf::k1080p, "1080p"},
                                                     {vf::k576p, "576p"}};
    return table;
}

const std::vector<AttributeName> &frameRateNames()
{
    static const std::vector<AttributeName> table = {{fr::k23_976, "23.976"}, {fr::k24, "24"}, {fr::k25, "25"},
                                                     {fr::k29_97, "29.97"},   {fr::k50, "50"}, {fr::k59_94, "59.94"}};
    return table;
}

const std::vector<AttributeName> &audioFormatNames()
{
    static const std::vector<AttributeName> table = {{af::kMono, "mono"},
                                                     {af::kStereo, "stereo"},
                                                     {af::kMultichannel, "multichannel"},
                                                     {af::kStereoAndMultichannel, "stereo+multichannel"}};
    return table;
}

const std::vector<AttributeName> &audioRateNames()
{
    static const std::vector<AttributeName> table = {{ar::k48k, "48k"},
                                                     {ar::k96k, "96k"},
                                                     {ar::k192k, "192k"},
                                                     {ar::k48kAnd192k, "48k/192k"},
                                                     {ar::k48kAnd96k, "48k/96k"}};
    return table;
}

std::optional<uint8_t> attributeCode(const std::vector<AttributeName> &table, std::string_view text)
{
    // Names go first because some look like numbers: in the frame rate table "24" has to mean the
    // rate, not code 24.
    for (const auto &row : table) {
        if (text == row.name) {
            return row.code;
        }
    }
    int base = 10;
    // from_chars takes no 0x prefix, so it is cut off here and the base set instead. A bare "0x"
    // is left whole and fails below, since parsing stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text has to be used up: "6x" stops early and is refused, as are a sign, an empty
    // text and a number too large for unsigned.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Compared at full width before any narrowing, so 262 is not mistaken for code 6.
    for (const auto &row : table) {
        if (row.code == value) {
            return row.code;
        }
    }
    return std::nullopt;
}

std::string attributeList(const std::vector<AttributeName> &table)
{
    std::string text;
    for (const auto &row : table) {
        // to_string is needed because a uint8_t would be appended as a character, not as digits.
        text += (text.empty() ? "" : ", ") + std::to_string(row.code) + " " + row.name;
    }
    return text;
}

bool isLanguageCode(std::string_view text)
{
    if (text.size() != 3) {
        return false;
    }
    // A plain range test, independent of the locale. Only the form is checked, so "zzz" passes.
    for (char c : text) {
        if (c < 'a' || c > 'z') {
            return false;
        }
    }
    return true;
}

std::string hexText(unsigned value, int digits)
{
    // Room for "0x", the eight digits of a 32-bit value and the terminator. digits is a minimum
    // width: 6 with 2 gives "0x06", while 0x1100 with 2 still prints all four.
    char text[12];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

} // namespace mkdisc
