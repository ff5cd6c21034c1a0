// SPDX-License-Identifier: LGPL-2.1-or-later
// What the plug-in makes of a locator's options, said to the user when it
// is not what the text seems to ask for: it knows one key, "playlist", and
// reads digits after its '=' as atoi does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qohost {

// One warning per option the plug-in reads otherwise than written.
std::vector<std::string> locatorWarnings(std::string_view locator);

// The refusal of a playlist number no playlist file can have.
std::optional<std::string> playlistOutOfRange(std::string_view locator);

} // namespace qohost
