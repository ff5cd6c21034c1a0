// SPDX-License-Identifier: LGPL-2.1-or-later
// What libbluray found of a disc's protection, as bd_info shows it: AACS
// and BD+ (detected, library found, handled, their error or generation),
// the BD-J titles, and which decryption libraries were loaded; and, for a
// disc that is encrypted and cannot be decrypted, why and what to do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <libbluray/bluray.h>
#include <nlohmann/json.hpp>

#include "exit_codes.h"

namespace qohost {

struct DiscProtection {
    bool aacsDetected = false, libaacsFound = false, aacsHandled = false;
    int aacsError = 0; // libbluray's aacs_error_code (BD_AACS_*)
    int mkbVersion = 0;
    bool bdplusDetected = false, libbdplusFound = false, bdplusHandled = false;
    unsigned bdplusGeneration = 0;
    uint32_t bdplusDate = 0;       // (year << 16) | (month << 8) | day
    std::string discId;            // as bd_info shows it; empty when libaacs gave none
    bool unitsUndecrypted = false; // libaacs took the disc but its units do not decrypt
    unsigned bdjTitles = 0;
    bool bdjDetected = false, bdjHandled = false;
};

DiscProtection protectionOf(const BLURAY_DISC_INFO &info, bool unitsUndecrypted = false);

nlohmann::json protectionJson(const DiscProtection &protection);

// The table's rows, rendered from the data.
std::string protectionTable(const nlohmann::json &protection);

// Why the disc cannot be decrypted and what to do about it; nullopt when it
// is not encrypted or libbluray decrypts it.
std::optional<std::string> undecryptableReason(const DiscProtection &protection);

// The failure to end on for the disc at path, when it cannot be decrypted.
std::optional<Failure> undecryptableDisc(const std::string &path, const DiscProtection &protection);

} // namespace qohost
