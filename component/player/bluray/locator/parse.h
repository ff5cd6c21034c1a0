// SPDX-License-Identifier: LGPL-2.1-or-later
// What a bluray: locator says: the path and the playlist number its options
// ask for. Compiled once into the plug-in and into qohost, so that qohost
// reads a locator by the plug-in's own rules.
#ifndef BLURAY_LOCATOR_PARSE_H
#define BLURAY_LOCATOR_PARSE_H

#include <stddef.h>
#include <stdint.h>

namespace bluray_locator {

// Playlist files are named with five decimal digits.
inline constexpr int32_t kMaxPlaylistNumber = 99999;

enum class Verdict {
    parsed,
    notBluray,          // NULL, empty, or not starting with "bluray:"
    playlistOutOfRange, // a number of more than five digits' magnitude
};

// The parts of a locator, pointing into its text.
struct Parts {
    const char *path = NULL; // behind "bluray:", up to the first '?' or the end
    size_t pathLength = 0;
    const char *options = NULL;   // behind that '?'; NULL without one
    const char *keyword = NULL;   // the first "playlist" in the options, anywhere
    const char *number = NULL;    // behind the first '=' at or after it; NULL when none or nothing follows
    const char *numberEnd = NULL; // where reading the number stopped, as atoi stops
    size_t digits = 0;            // the digits read
    int32_t playlist = -1;        // -1: the longest title
};

// Reads text (NUL-terminated) into parts. The path and options are set
// whenever the locator is a bluray: one, also when its number is refused.
Verdict read(const char *text, Parts *parts);
// The same for what follows the prefix: the path and the options.
Verdict readRest(const char *rest, Parts *parts);

inline constexpr char kPrefix[] = "bluray:";

} // namespace bluray_locator

#endif /* BLURAY_LOCATOR_PARSE_H */
