// SPDX-License-Identifier: LGPL-2.1-or-later
// The clip information's attribute codes by the names people use for them:
// video formats, frame rates, audio presentation types and sampling
// frequencies. One table each; --help prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mkdisc {

struct AttributeName {
    uint8_t code;
    const char *name;
};

const std::vector<AttributeName> &videoFormatNames(); // 1080p -> 6
const std::vector<AttributeName> &frameRateNames();   // 23.976 -> 1
const std::vector<AttributeName> &audioFormatNames(); // stereo -> 3
const std::vector<AttributeName> &audioRateNames();   // 48k -> 1

// A name of the table or one of its codes (decimal or 0x hex); nullopt for
// anything else, codes the table lacks included.
std::optional<uint8_t> attributeCode(const std::vector<AttributeName> &table, std::string_view text);

// "1 480i, 2 576i, ..." for --help and for the message that refuses a value.
std::string attributeList(const std::vector<AttributeName> &table);

// A PID or a stream type as people write them: "0x1100", "0x06".
std::string hexText(unsigned value, int digits);

// Three lower-case letters, as ISO 639-2 codes are written.
bool isLanguageCode(std::string_view text);

} // namespace mkdisc
