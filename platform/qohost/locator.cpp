// SPDX-License-Identifier: LGPL-2.1-or-later
#include "locator.h"

#include "locator/parse.h"

namespace qohost {

// Turns locator text into a Locator that owns its path, using the plug-in's parse. An out-of-range
// playlist still yields a Locator, marked as refused, so callers must check the flag.
std::optional<Locator> parseLocator(std::string_view text)
{
    // A string_view need not end in a null byte, which c_str() guarantees.
    const std::string locatorText(text);
    bluray_locator::Parts parts;
    bluray_locator::Verdict verdict = bluray_locator::read(locatorText.c_str(), &parts);
    if (verdict == bluray_locator::Verdict::notBluray) {
        return std::nullopt;
    }
    Locator locator;
    locator.path.assign(parts.path, parts.pathLength);
    locator.playlist = parts.playlist;
    locator.playlistRefused = verdict == bluray_locator::Verdict::playlistOutOfRange;
    return locator;
}

} // namespace qohost
