// SPDX-License-Identifier: LGPL-2.1-or-later
// The discs of the guard's tests and the byte edits that damage them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mkdisc.h"

namespace guard_test {

namespace fs = std::filesystem;

// Two 200 s titles on their own clips (playlist 1 on clip 1, playlist 2 on
// clip 2), with BACKUP copies: damage to playlist 1 or clip 1 leaves
// playlist 2 a valid title beside it.
mkdisc::DiscDesc twoTitles(bool backup);

// Playlist 1 of `items` play items over `clips` clips of two seconds each,
// clip 1 first, then 2, ... and round again.
mkdisc::DiscDesc longPlaylist(uint32_t clips, uint32_t items);

// A navigation file's bytes, edited in place and written back.
class NavFile {
public:
    explicit NavFile(fs::path path);
    void save() const;
    uint32_t be16(size_t at) const;
    uint32_t be32(size_t at) const;
    void put16(size_t at, uint32_t value);
    void put32(size_t at, uint32_t value);
    void put8(size_t at, uint8_t value) { bytes_.at(at) = value; }
    uint8_t u8(size_t at) const { return bytes_.at(at); }
    std::vector<uint8_t> &bytes() { return bytes_; }

    // Playlist offsets.
    size_t playList() const { return be32(8); } // its length field
    size_t marks() const { return be32(12); }   // its length field
    size_t firstPlayItem() const { return playList() + 10; }
    size_t firstStn() const; // length field of item 0's STN
    // Clip information offsets (their length fields).
    size_t sequences() const { return be32(8); }
    size_t programmes() const { return be32(12); }
    size_t entryPoints() const { return be32(16); }
    size_t firstStreamMap() const; // stream 0's map (its fine-table offset)

private:
    fs::path path_;
    std::vector<uint8_t> bytes_;
};

// A UDF image of the folder dir, as discs are copied to USB sticks; false
// when genisoimage is not installed or fails.
bool writeImage(const fs::path &dir, const fs::path &image);

// The file at rel and its BACKUP copy, when there is one.
std::vector<fs::path> withBackup(const fs::path &disc, const std::string &rel);

} // namespace guard_test
