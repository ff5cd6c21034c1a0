// SPDX-License-Identifier: LGPL-2.1-or-later
#include "guard_disc.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "file_bytes.h"

namespace guard_test {

// Clip 2 and playlist 2 are copies of the preset's first ones under new numbers, so the two titles
// differ only in which files they name. The at(0) calls throw if the preset has no clip, playlist
// or play item.
mkdisc::DiscDesc twoTitles(bool backup)
{
    mkdisc::DiscDesc disc = mkdisc::presetDescription("basic");
    mkdisc::ClipDesc second = disc.clips.at(0);
    second.number = 2;
    disc.clips.push_back(second);
    mkdisc::PlaylistDesc other = disc.playlists.at(0);
    other.number = 2;
    // Without this line playlist 2 would still play clip 1, and damage to clip 1 would hit both
    // titles.
    other.items.at(0).clip = 2;
    disc.playlists.push_back(other);
    disc.backup = backup;
    return disc;
}

// clips must not be zero when items is above zero, because the clip number is taken modulo clips.
mkdisc::DiscDesc longPlaylist(uint32_t clips, uint32_t items)
{
    mkdisc::DiscDesc disc = mkdisc::presetDescription("basic");
    mkdisc::ClipDesc shape = disc.clips.at(0);
    shape.duration = 2 * mkdisc::kTicksPerSecond;
    disc.clips.clear();
    for (uint32_t n = 1; n <= clips; ++n) {
        shape.number = n;
        disc.clips.push_back(shape);
    }
    mkdisc::PlaylistDesc &playlist = disc.playlists.at(0);
    playlist.items.clear();
    for (uint32_t i = 0; i < items; ++i) {
        mkdisc::PlayItemDesc item;
        // Clip numbers start at 1. With 40 clips, item 39 plays clip 40, item 40 starts again at
        // clip 1, and item 998, the last of 999, plays clip 39.
        item.clip = i % clips + 1;
        playlist.items.push_back(item);
    }
    playlist.chapters = {0};
    return disc;
}

NavFile::NavFile(fs::path path) : path_(std::move(path))
{
    bytes_ = qo_test::fileBytes(path_);
    // An empty result counts as a failed read, so a file of zero bytes is rejected too.
    if (bytes_.empty()) {
        throw std::runtime_error("cannot read " + path_.string());
    }
}

void NavFile::save() const
{
    // Truncating matters when bytes() was resized: a file cut short in memory must also end up
    // short on disc.
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
}

uint64_t NavFile::get(size_t base, bdmv::Field field) const
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < field.bytes; ++i) {
        // Fields are big-endian: bytes 0x01 0x02 give 0x0102, which is 258. A field that runs past
        // the bytes makes at() throw.
        value = value << 8 | bytes_.at(at(base, field) + i);
    }
    return value;
}

void NavFile::set(size_t base, bdmv::Field field, uint64_t value)
{
    // Runs from the last byte to the first, because the lowest byte is stored last. Writing 0xFFF0
    // to a two-byte field stores 0xF0, then 0xFF before it; bits above the field's width are
    // dropped.
    for (uint32_t i = field.bytes; i-- > 0; value >>= 8) {
        bytes_.at(at(base, field) + i) = static_cast<uint8_t>(value);
    }
}

uint64_t NavFile::getBits(size_t base, bdmv::Bits bits) const
{
    return bdmv::valueOf(bits, get(base, bits.word));
}

void NavFile::setBits(size_t base, bdmv::Bits bits, uint64_t value)
{
    // The mask covers just these bits in their word, so neighbours sharing it keep their values.
    // One bit at shift 4 gives 0x10. A value too wide for the field is cut by the same mask.
    const uint64_t mask = ((uint64_t{1} << bits.bits) - 1) << bits.shift;
    set(base, bits.word, (get(base, bits.word) & ~mask) | (value << bits.shift & mask));
}

// The two ranges must not overlap, since bytes are exchanged one pair at a time.
void NavFile::swap(size_t a, size_t b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        std::swap(bytes_.at(a + i), bytes_.at(b + i));
    }
}

size_t NavFile::playList() const
{
    return get(0, bdmv::playlistFile::playListAddress);
}

size_t NavFile::marks() const
{
    return get(0, bdmv::playlistFile::marksAddress);
}

size_t NavFile::firstStn() const
{
    size_t item = firstPlayItem();
    size_t at = item + bdmv::playItem::kSize;
    if (getBits(item, bdmv::playItem::multiAngle) != 0) {
        // The angle count includes the play item itself, so 3 angles mean two records before the
        // STN table, and 0 or 1 mean none.
        uint64_t angles = get(at, bdmv::angles::count);
        at += bdmv::angles::kSize + (angles > 1 ? angles - 1 : 0) * bdmv::angle::kSize;
    }
    return at;
}

size_t NavFile::sequences() const
{
    return get(0, bdmv::clipInfoFile::sequenceAddress);
}

size_t NavFile::programmes() const
{
    return get(0, bdmv::clipInfoFile::programmeAddress);
}

size_t NavFile::cpi() const
{
    return get(0, bdmv::clipInfoFile::cpiAddress);
}

size_t NavFile::firstStreamMap() const
{
    // mapAddress counts from the start of the entry-point map, not of the file.
    return entryPointMap() + get(firstMapStream(), bdmv::mapStream::mapAddress);
}

size_t NavFile::fineEntries() const
{
    // The fine table's address counts from the start of its own stream map.
    return firstStreamMap() + get(firstStreamMap(), bdmv::streamMap::fineTableAddress);
}

size_t NavFile::index() const
{
    return get(0, bdmv::indexFile::indexAddress);
}

bool writeImage(const fs::path &dir, const fs::path &image)
{
    std::string command = "genisoimage -quiet -udf -o '" + image.string() + "' '" + dir.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 && fs::exists(image);
}

std::string discPathAs(const fs::path &disc, DiscForm form)
{
    switch (form) {
    case DiscForm::Folder:
        return disc.string();
    case DiscForm::SymbolicLink:
        fs::create_directory_symlink(disc, disc.string() + ".link");
        return disc.string() + ".link";
    case DiscForm::Image: {
        fs::path image = disc.string() + ".iso";
        // An empty path tells the caller that no image could be made.
        return writeImage(disc, image) ? image.string() : std::string();
    }
    }
    return {};
}

std::vector<fs::path> withBackup(const fs::path &disc, const std::string &rel)
{
    std::vector<fs::path> files{disc / rel};
    // rel must begin with BDMV: BDMV/PLAYLIST/00001.mpls becomes BDMV/BACKUP/PLAYLIST/00001.mpls.
    // The main file is put first in the result, which applyRow relies on.
    fs::path backup = disc / "BDMV" / "BACKUP" / fs::path(rel).lexically_relative("BDMV");
    if (fs::exists(backup)) {
        files.push_back(backup);
    }
    return files;
}

} // namespace guard_test
