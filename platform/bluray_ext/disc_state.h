// What this library remembers about each open disc beside libbluray: the
// seek rule that _bluray_setseekflag chose and the playlist last selected.
#pragma once

#include <cstdint>
#include <optional>

#include <libbluray/bluray.h>

namespace bluray_ext {

// How bd_seek_time picks the entry point for a time between two of them.
enum class SeekRule {
    atOrBefore,  // libbluray's own rule; every disc starts with it
    atOrAfter,
};

// Discs remembered at once; a disc that does not fit keeps the defaults.
inline constexpr int kMaxDiscs = 32;

// False when the table is full and the rule could not be kept.
bool setSeekRule(BLURAY *bd, SeekRule rule);
SeekRule seekRule(BLURAY *bd);

void rememberPlaylist(BLURAY *bd, uint32_t playlist);
void forgetPlaylist(BLURAY *bd);
std::optional<uint32_t> rememberedPlaylist(BLURAY *bd);

// Drops everything about bd (it is being closed).
void forgetDisc(BLURAY *bd);

}  // namespace bluray_ext
