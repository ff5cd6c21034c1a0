#include "locator_warnings.h"

#include <cctype>

#include "locator.h"

namespace qohost {

namespace {

constexpr std::string_view kKey = "playlist";

// The options after '?', when the locator is a bluray: one.
std::optional<std::string_view> optionsOf(std::string_view locator)
{
    if (!parseLocator(locator)) {
        return std::nullopt;
    }
    size_t question = locator.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    return locator.substr(question + 1);
}

std::vector<std::string_view> split(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at; (at = text.find('&', start)) != std::string_view::npos; start = at + 1) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string_view keyOf(std::string_view option)
{
    return option.substr(0, option.find('='));
}

// The digits the plug-in reads from the value, as atoi: sign and digits up
// to the first other character.
std::string_view numberPrefix(std::string_view value)
{
    size_t end = (!value.empty() && (value[0] == '-' || value[0] == '+')) ? 1 : 0;
    while (end < value.size() && std::isdigit(static_cast<unsigned char>(value[end]))) {
        ++end;
    }
    return value.substr(0, end);
}

std::string playlistValueWarning(std::string_view option, int32_t playlist)
{
    std::string_view value = option.substr(option.find('=') + 1);
    std::string_view digits = numberPrefix(value);
    std::string plays = playlist < 0 ? "the longest title" : "playlist " + std::to_string(playlist);
    std::string quoted = "'?" + std::string(option) + "'";
    if (value.empty()) {
        return quoted + " names no number: the plug-in plays the longest title (give ?playlist=N)";
    }
    if (digits.size() <= (digits.starts_with('-') || digits.starts_with('+') ? 1u : 0u)) {
        return quoted + " is not a number: the plug-in reads digits and finds none, so it plays " + plays;
    }
    if (playlist < 0) {
        return quoted + " is below 0: the plug-in plays the longest title";
    }
    if (digits.size() < value.size()) {
        return quoted + ": the plug-in reads " + std::string(digits) + " and ignores '" +
               std::string(value.substr(digits.size())) + "', so it plays " + plays;
    }
    return {};
}

} // namespace

std::vector<std::string> locatorWarnings(std::string_view locator)
{
    std::vector<std::string> warnings;
    auto options = optionsOf(locator);
    auto parsed = parseLocator(locator);
    if (!options || !parsed) {
        return warnings;
    }
    // The plug-in looks for the word anywhere and reads after the next '='.
    size_t word = options->find(kKey);
    size_t start = 0;
    for (std::string_view option : split(*options)) {
        bool holdsWord = word != std::string_view::npos && word >= start && word < start + option.size();
        start += option.size() + 1;
        std::string plays = parsed->playlist < 0 ? "the longest title" : "playlist " + std::to_string(parsed->playlist);
        if (!holdsWord) {
            if (!option.empty()) {
                warnings.push_back("the plug-in ignores '" + std::string(option) +
                                   "' in the locator (the one key it knows is 'playlist'), so it plays " + plays);
            }
            continue;
        }
        if (keyOf(option) != kKey || option.find('=') == std::string_view::npos) {
            warnings.push_back("the plug-in reads '" + std::string(option) + "' in the locator as " + plays +
                               " (write ?playlist=N)");
        } else if (std::string warning = playlistValueWarning(option, parsed->playlist); !warning.empty()) {
            warnings.push_back(warning);
        }
    }
    return warnings;
}

std::optional<std::string> playlistOutOfRange(std::string_view locator)
{
    auto parsed = parseLocator(locator);
    if (!parsed || parsed->playlist <= kMaxPlaylistNumber) {
        return std::nullopt;
    }
    return "the plug-in takes playlist numbers 0 to " + std::to_string(kMaxPlaylistNumber) + ": '" +
           std::string(locator) + "'";
}

} // namespace qohost
