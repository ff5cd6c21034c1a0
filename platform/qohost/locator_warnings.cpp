// SPDX-License-Identifier: LGPL-2.1-or-later
#include "locator_warnings.h"

#include "locator.h"
#include "locator/parse.h"

namespace qohost {

namespace {

// Compares a locator's options as written with what the plug-in's parse took from them, and words
// the differences as warnings. locatorWarnings cuts the options at each '&', finds the piece that
// holds the keyword by its offset in the text, and leaves that piece's value to
// playlistValueWarning. A refused playlist number gives no warnings here; playlistOutOfRange
// reports it instead.
std::vector<std::string_view> split(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at; (at = text.find('&', start)) != std::string_view::npos; start = at + 1) {
        parts.push_back(text.substr(start, at - start));
    }
    // The rest after the last '&' is pushed even when empty: "a&&b" gives "a", "" and "b".
    parts.push_back(text.substr(start));
    return parts;
}

std::string_view keyOf(std::string_view option)
{
    // Without an '=' find gives npos, and substr then returns the whole option.
    return option.substr(0, option.find('='));
}

// The offset in text of a pointer the parse gave into it, npos for none.
size_t offsetIn(const std::string &text, const char *at)
{
    return at == nullptr ? std::string_view::npos : size_t(at - text.c_str());
}

// The option holding the number the plug-in read: what it read of the value
// and what it left.
std::string playlistValueWarning(std::string_view option, const std::string &text, const bluray_locator::Parts &parts)
{
    std::string plays = parts.playlist < 0 ? "the longest title" : "playlist " + std::to_string(parts.playlist);
    std::string quoted = "'?" + std::string(option) + "'";
    if (parts.number == nullptr) {
        return quoted + " names no number: the plug-in plays the longest title (give ?playlist=N)";
    }
    if (parts.digits == 0) {
        return quoted + " is not a number: the plug-in reads digits and finds none, so it plays " + plays;
    }
    if (parts.playlist < 0) {
        return quoted + " is below 0: the plug-in plays the longest title";
    }
    // The caller has made sure that the option holds an '='; without one, npos + 1 would wrap to 0
    // and take the whole option as the value.
    std::string_view value = option.substr(option.find('=') + 1);
    std::string_view read =
        std::string_view(text).substr(offsetIn(text, parts.number), size_t(parts.numberEnd - parts.number));
    // For "playlist=12abc" the value is "12abc" and the part read is "12", so the warning says
    // that 'abc' is ignored.
    if (read.size() < value.size()) {
        return quoted + ": the plug-in reads " + std::string(read) + " and ignores '" +
               std::string(value.substr(read.size())) + "', so it plays " + plays;
    }
    return {};
}

} // namespace

std::vector<std::string> locatorWarnings(std::string_view locator)
{
    std::vector<std::string> warnings;
    const std::string text(locator);
    bluray_locator::Parts parts;
    // A refused number is said by playlistOutOfRange.
    if (bluray_locator::read(text.c_str(), &parts) != bluray_locator::Verdict::parsed || parts.options == nullptr) {
        return warnings;
    }
    // The plug-in looks for the word anywhere and reads after the next '='.
    size_t word = offsetIn(text, parts.keyword);
    size_t start = offsetIn(text, parts.options);
    std::string plays = parts.playlist < 0 ? "the longest title" : "playlist " + std::to_string(parts.playlist);
    for (std::string_view option : split(std::string_view(text).substr(start))) {
        // start is this option's offset in the whole text, the same scale as word.
        bool holdsWord = word != std::string_view::npos && word >= start && word < start + option.size();
        // Moved on before the continue below, so the offsets stay in step; the 1 is for the '&'.
        // With options at offset 10, "x=1" covers 10 to 12 and the next option starts at 14.
        start += option.size() + 1;
        if (!holdsWord) {
            if (!option.empty()) {
                warnings.push_back("the plug-in ignores '" + std::string(option) +
                                   "' in the locator (the one key it knows is 'playlist'), so it plays " + plays);
            }
            continue;
        }
        // The word can sit inside another key: "myplaylist=3" holds it, yet its key is not
        // "playlist".
        if (keyOf(option) != "playlist" || option.find('=') == std::string_view::npos) {
            warnings.push_back("the plug-in reads '" + std::string(option) + "' in the locator as " + plays +
                               " (write ?playlist=N)");
        } else if (std::string warning = playlistValueWarning(option, text, parts); !warning.empty()) {
            warnings.push_back(warning);
        }
    }
    return warnings;
}

std::optional<std::string> playlistOutOfRange(std::string_view locator)
{
    auto parsed = parseLocator(locator);
    if (!parsed || !parsed->playlistRefused) {
        return std::nullopt;
    }
    return "the plug-in takes playlist numbers 0 to " + std::to_string(bluray_locator::kMaxPlaylistNumber) + ": '" +
           std::string(locator) + "'";
}

} // namespace qohost
