// SPDX-License-Identifier: LGPL-2.1-or-later
// Small text renderings shared by the commands.
#pragma once

#include <cstdint>
#include <string>

namespace qohost {

std::string formatTimeMs(int64_t ms);                      // "1:02:03.004", "-0:00:00.040"
std::string formatPid(int64_t pid);                        // "0x1011 (4113)"
std::string formatBytes(uint64_t bytes);                   // "12.3 MiB"
std::string formatFps(uint16_t integer, uint16_t decimal); // 23, 976 -> "23.976"
std::string formatShortTimeMs(int64_t ms);                 // "1:00.065"; "1:02:03.004" from an hour on
// Where a seek landed and how far from the asked time: "landed 1:00.065, −435 ms".
std::string landingLabel(int64_t landedMs, int64_t offsetMs);

} // namespace qohost
