// SPDX-License-Identifier: LGPL-2.1-or-later
// What this library remembers about each open disc beside libbluray: the
// seek rule that _bluray_setseekflag chose and the playlist last selected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <libbluray/bluray.h>

namespace bluray_ext {

// How bd_seek_time picks the entry point for a time between two of them.
enum class SeekRule {
    atOrBefore, // libbluray's own rule; every disc starts with it
    atOrAfter,
};

// Any number of discs is remembered; an entry costs an allocation, and these
// functions throw std::bad_alloc (or std::system_error) when they cannot have
// it. The C entry points catch.
void setSeekRule(BLURAY *bd, SeekRule rule);
SeekRule seekRule(BLURAY *bd);

void rememberPlaylist(BLURAY *bd, uint32_t playlist);
void forgetPlaylist(BLURAY *bd);
std::optional<uint32_t> rememberedPlaylist(BLURAY *bd);

// Drops everything about bd (it is being closed).
void forgetDisc(BLURAY *bd);

// Discs that hold something other than the defaults (exported for the tests).
[[gnu::visibility("default")]] size_t rememberedDiscs();

} // namespace bluray_ext
