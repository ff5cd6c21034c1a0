// SPDX-License-Identifier: LGPL-2.1-or-later
#include "locator.h"

#include <cstdlib>

namespace qohost {

std::optional<Locator> parseLocator(std::string_view text)
{
    constexpr std::string_view prefix = "bluray:";
    if (text.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    text.remove_prefix(prefix.size());
    Locator locator;
    size_t question = text.find('?');
    locator.path = std::string(text.substr(0, question));
    if (question == std::string_view::npos) {
        return locator;
    }
    // As the plug-in: "playlist", then the first '=' after it, then atoi.
    std::string options(text.substr(question + 1));
    size_t word = options.find("playlist");
    if (word == std::string::npos) {
        return locator;
    }
    size_t equals = options.find('=', word);
    if (equals != std::string::npos && equals + 1 < options.size()) {
        locator.playlist = std::atoi(options.c_str() + equals + 1);
    }
    return locator;
}

} // namespace qohost
