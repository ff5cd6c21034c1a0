#include "locator.h"

#include <algorithm>
#include <cctype>

namespace qohost {

namespace {
constexpr int32_t kHeldBelowOverflow = 100000000;
} // namespace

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
    // As the plug-in: "playlist", then the first '=' after it, then a number
    // read as atoi reads it (held below overflow; the plug-in refuses any
    // above 99999).
    std::string_view options = text.substr(question + 1);
    size_t word = options.find("playlist");
    if (word == std::string_view::npos) {
        return locator;
    }
    size_t equals = options.find('=', word);
    if (equals == std::string_view::npos || equals + 1 >= options.size()) {
        return locator;
    }
    std::string_view value = options.substr(equals + 1);
    size_t at = 0;
    while (at < value.size() && std::isspace(static_cast<unsigned char>(value[at]))) {
        ++at;
    }
    bool negative = at < value.size() && value[at] == '-';
    if (at < value.size() && (value[at] == '-' || value[at] == '+')) {
        ++at;
    }
    int32_t magnitude = 0;
    for (; at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])); ++at) {
        magnitude = std::min(magnitude * 10 + (value[at] - '0'), kHeldBelowOverflow);
    }
    locator.playlist = negative ? -magnitude : magnitude;
    return locator;
}

} // namespace qohost
