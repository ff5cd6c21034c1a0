// SPDX-License-Identifier: LGPL-2.1-or-later
#include "attribute_names.h"

#include <charconv>
#include <cstdio>

namespace mkdisc {

const std::vector<AttributeName> &videoFormatNames()
{
    static const std::vector<AttributeName> table = {{1, "480i"}, {2, "576i"},  {3, "480p"}, {4, "1080i"},
                                                     {5, "720p"}, {6, "1080p"}, {7, "576p"}};
    return table;
}

const std::vector<AttributeName> &frameRateNames()
{
    static const std::vector<AttributeName> table = {{1, "23.976"}, {2, "24"}, {3, "25"},
                                                     {4, "29.97"},  {6, "50"}, {7, "59.94"}};
    return table;
}

const std::vector<AttributeName> &audioFormatNames()
{
    static const std::vector<AttributeName> table = {
        {1, "mono"}, {3, "stereo"}, {6, "multichannel"}, {12, "stereo+multichannel"}};
    return table;
}

const std::vector<AttributeName> &audioRateNames()
{
    static const std::vector<AttributeName> table = {
        {1, "48k"}, {4, "96k"}, {5, "192k"}, {12, "48k/192k"}, {14, "48k/96k"}};
    return table;
}

std::optional<uint8_t> attributeCode(const std::vector<AttributeName> &table, std::string_view text)
{
    for (const auto &row : table) {
        if (text == row.name) {
            return row.code;
        }
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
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
        text += (text.empty() ? "" : ", ") + std::to_string(row.code) + " " + row.name;
    }
    return text;
}

bool isLanguageCode(std::string_view text)
{
    if (text.size() != 3) {
        return false;
    }
    for (char c : text) {
        if (c < 'a' || c > 'z') {
            return false;
        }
    }
    return true;
}

std::string hexText(unsigned value, int digits)
{
    char text[12];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

} // namespace mkdisc
