// SPDX-License-Identifier: LGPL-2.1-or-later
#include "text_format.h"

#include <cinttypes>
#include <cstdio>

namespace qohost {

std::string formatTimeMs(int64_t ms)
{
    const char *sign = ms < 0 ? "-" : "";
    // Negating in unsigned arithmetic also works for the lowest int64_t, whose positive
    // counterpart does not fit the signed type.
    uint64_t magnitude = ms < 0 ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
    char text[48];
    // Hours are neither padded nor wrapped: 3723004 ms gives 1 hour, 62 % 60 = 2 minutes, 3723 %
    // 60 = 3 seconds and 4 ms, so "1:02:03.004".
    std::snprintf(text, sizeof text, "%s%" PRIu64 ":%02u:%02u.%03u", sign, magnitude / 3600000,
                  unsigned(magnitude / 60000 % 60), unsigned(magnitude / 1000 % 60), unsigned(magnitude % 1000));
    return text;
}

std::string formatPid(int64_t pid)
{
    char text[40];
    std::snprintf(text, sizeof text, "0x%04" PRIX64 " (%" PRId64 ")", uint64_t(pid), pid);
    // A negative value is shown in decimal only, as its hexadecimal form would be sixteen digits
    // of two's complement.
    return pid < 0 ? std::to_string(pid) : text;
}

// Units change at powers of 1024 and the choice is made before rounding: 1536 gives "1.5 KiB",
// while 1048575 still gives "1024.0 KiB".
std::string formatBytes(uint64_t bytes)
{
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
    } else if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
    } else if (bytes < uint64_t(1024) * 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024 * 1024));
    } else {
        std::snprintf(text, sizeof text, "%.2f GiB", double(bytes) / (1024.0 * 1024 * 1024));
    }
    return text;
}

std::string formatFps(uint16_t integer, uint16_t decimal)
{
    // The decimal member holds the digits as written: 29.97 -> 97, 23.976 -> 976.
    if (decimal == 0) {
        return std::to_string(integer);
    }
    return std::to_string(integer) + "." + std::to_string(decimal);
}

std::string formatShortTimeMs(int64_t ms)
{
    uint64_t magnitude = ms < 0 ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
    // Below an hour the minutes need no modulo: 3599999 ms gives "59:59.999", and one more
    // millisecond switches to the long form.
    if (magnitude >= 3600000) {
        return formatTimeMs(ms);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%s%u:%02u.%03u", ms < 0 ? "-" : "", unsigned(magnitude / 60000),
                  unsigned(magnitude / 1000 % 60), unsigned(magnitude % 1000));
    return text;
}

std::string landingLabel(int64_t landedMs, int64_t offsetMs)
{
    // U+2212, the minus sign, as a person writes a difference.
    std::string offset = offsetMs < 0 ? "\u2212" + std::to_string(-offsetMs) : "+" + std::to_string(offsetMs);
    return "landed " + formatShortTimeMs(landedMs) + ", " + offset + " ms";
}

} // namespace qohost
