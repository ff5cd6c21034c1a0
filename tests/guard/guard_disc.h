// SPDX-License-Identifier: LGPL-2.1-or-later
// The discs of the guard's tests and the byte edits that damage them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bdmv_layout.h"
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

// A navigation file's bytes, edited in place and written back. Places are
// named through the formats' description: a structure's start and one of
// its fields.
class NavFile {
public:
    explicit NavFile(fs::path path);
    void save() const;
    void put8(size_t at, uint8_t value) { bytes_.at(at) = value; }
    std::vector<uint8_t> &bytes() { return bytes_; }

    // The field of the structure at base: where it is, its value and a new one.
    static size_t at(size_t base, bdmv::Field field) { return base + field.at; }
    uint64_t get(size_t base, bdmv::Field field) const;
    void set(size_t base, bdmv::Field field, uint64_t value);
    uint64_t getBits(size_t base, bdmv::Bits bits) const;
    void setBits(size_t base, bdmv::Bits bits, uint64_t value);
    // Swaps the count bytes at a with those at b.
    void swap(size_t a, size_t b, size_t count);

    // Playlist structures.
    size_t playList() const;
    size_t firstPlayItem() const { return playList() + bdmv::playList::kSize; }
    size_t firstStn() const; // item 0's
    size_t marks() const;
    size_t mark(size_t n) const { return marks() + bdmv::marks::kSize + n * bdmv::mark::kSize; }
    // Clip information structures.
    static size_t clip() { return bdmv::clipInfoFile::kSize; }
    size_t sequences() const;
    size_t firstAtcSequence() const { return sequences() + bdmv::sequences::kSize; }
    size_t programmes() const;
    size_t cpi() const;
    size_t entryPointMap() const { return cpi() + bdmv::cpi::kSize; }
    size_t firstMapStream() const { return entryPointMap() + bdmv::entryPointMap::kSize; }
    size_t firstStreamMap() const; // stream 0's
    size_t firstCoarseEntry() const { return firstStreamMap() + bdmv::streamMap::kSize; }
    size_t fineEntries() const; // stream 0's
    // index.bdmv's index section, and its titles behind first play and top menu.
    size_t index() const;
    size_t titles() const { return index() + bdmv::index::kSize + 2 * bdmv::playbackObject::kSize; }

private:
    fs::path path_;
    std::vector<uint8_t> bytes_;
};

// A UDF image of the folder dir, as discs are copied to USB sticks; false
// when genisoimage is not installed or fails.
bool writeImage(const fs::path &dir, const fs::path &image);

// The ways a user names a disc folder: the folder, a symbolic link beside
// it, a UDF image of it beside it.
enum class DiscForm { Folder, SymbolicLink, Image };
// The path that names disc in that form, made beside it; empty when the
// image cannot be made.
std::string discPathAs(const fs::path &disc, DiscForm form);

// The file at rel and its BACKUP copy, when there is one.
std::vector<fs::path> withBackup(const fs::path &disc, const std::string &rel);

} // namespace guard_test
