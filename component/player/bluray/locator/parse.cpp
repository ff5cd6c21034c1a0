// SPDX-License-Identifier: LGPL-2.1-or-later
#include "locator/parse.h"

#include <string.h>

namespace bluray_locator {

namespace {

// Splits a locator in place: read strips the prefix, readRest cuts the remainder at the first '?'
// and looks in the options for a number, and readNumber converts it. Nothing is copied, so the
// pointers in Parts last only as long as the text.
constexpr char kKeyword[] = "playlist";

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads a decimal number as atoi does (white space, a sign, digits up to the
// first other character, none giving 0), without its overflow: false for a
// magnitude above kMaxPlaylistNumber.
bool readNumber(Parts *parts)
{
    const char *text = parts->number;
    while (isSpace(*text)) {
        ++text;
    }
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    int32_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text, ++parts->digits) {
        magnitude = magnitude * 10 + (*text - '0');
        // Testing after each digit keeps the magnitude at or below 999999, far from overflow.
        // "100000" is refused at its sixth digit, while "000007" passes as 7. On refusal numberEnd
        // stays NULL and playlist stays -1.
        if (magnitude > kMaxPlaylistNumber) {
            return false;
        }
    }
    parts->numberEnd = text;
    parts->playlist = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

Verdict read(const char *text, Parts *parts)
{
    size_t prefixLength = sizeof kPrefix - 1;
    if (text == NULL || strncmp(text, kPrefix, prefixLength) != 0) {
        *parts = Parts{};
        return Verdict::notBluray;
    }
    return readRest(text + prefixLength, parts);
}

Verdict readRest(const char *rest, Parts *parts)
{
    *parts = Parts{};
    parts->path = rest;
    const char *question = strchr(parts->path, '?');
    parts->pathLength = question != NULL ? (size_t)(question - parts->path) : strlen(parts->path);
    if (question == NULL) {
        return Verdict::parsed;
    }
    parts->options = question + 1;
    parts->keyword = strstr(parts->options, kKeyword);
    if (parts->keyword == NULL) {
        return Verdict::parsed;
    }
    // The '=' need not touch the keyword: "playlistx&a=5" yields 5.
    const char *equals = strchr(parts->keyword, '=');
    if (equals == NULL || equals[1] == '\0') {
        return Verdict::parsed;
    }
    parts->number = equals + 1;
    return readNumber(parts) ? Verdict::parsed : Verdict::playlistOutOfRange;
}

} // namespace bluray_locator
