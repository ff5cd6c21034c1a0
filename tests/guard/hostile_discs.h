// SPDX-License-Identifier: LGPL-2.1-or-later
// The hostile disc files of the file layer's tests, shared by every test
// that puts a host in front of them: one row per check of the layer (an
// edit of one of playlist 1's files on the two-title disc), and the things
// that can stand where a disc file should be.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "guard_disc.h"

namespace guard_test {

inline constexpr char kPlaylist[] = "BDMV/PLAYLIST/00001.mpls";
inline constexpr char kClipInfo[] = "BDMV/CLIPINF/00001.clpi";
inline constexpr char kIndex[] = "BDMV/index.bdmv";

enum class Playlist1 { Refused, Plays };

struct HostileRow {
    const char *name;
    const char *file; // the file edited (and its BACKUP copy)
    std::function<void(NavFile &)> edit;
    const char *line; // what the diagnostic must say
    Playlist1 expected = Playlist1::Refused;
    bool mainOnly = false; // leave the BACKUP copy sound
};

std::span<const HostileRow> hostileRows();

// Edits the row's file in the disc at dir (made with BACKUP copies), and its
// BACKUP copy unless the row keeps that sound.
void applyRow(const HostileRow &row, const fs::path &dir);

// Something other than a regular file in place of a disc file.
enum class Stand { Fifo, SymlinkLoop, Folder, Device };

struct StandIn {
    const char *name;
    Stand stand;
    const char *file;
    bool needed; // without it playlist 1 cannot play
};

std::span<const StandIn> standIns();

// Puts the stand-in where file was.
void standIn(const fs::path &file, Stand stand);

void PrintTo(const HostileRow &row, std::ostream *os);
void PrintTo(const StandIn &s, std::ostream *os);

} // namespace guard_test
