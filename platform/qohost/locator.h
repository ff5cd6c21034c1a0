// SPDX-License-Identifier: LGPL-2.1-or-later
// The parts of a bluray: locator, read by the plug-in's own parse, so that
// qohost can ask libbluray about the same disc and playlist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qohost {

struct Locator {
    std::string path;
    int32_t playlist = -1;        // -1: the plug-in plays the longest title
    bool playlistRefused = false; // a number no playlist file can have: the plug-in refuses the locator
};

// nullopt when the text does not start with "bluray:".
std::optional<Locator> parseLocator(std::string_view text);

} // namespace qohost
