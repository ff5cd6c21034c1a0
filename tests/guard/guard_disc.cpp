// SPDX-License-Identifier: LGPL-2.1-or-later
#include "guard_disc.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "file_bytes.h"

namespace guard_test {

mkdisc::DiscDesc twoTitles(bool backup)
{
    mkdisc::DiscDesc disc = mkdisc::presetDescription("basic");
    mkdisc::ClipDesc second = disc.clips.at(0);
    second.number = 2;
    disc.clips.push_back(second);
    mkdisc::PlaylistDesc other = disc.playlists.at(0);
    other.number = 2;
    other.items.at(0).clip = 2;
    disc.playlists.push_back(other);
    disc.backup = backup;
    return disc;
}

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
        item.clip = i % clips + 1;
        playlist.items.push_back(item);
    }
    playlist.chapters = {0};
    return disc;
}

NavFile::NavFile(fs::path path) : path_(std::move(path))
{
    bytes_ = qo_test::fileBytes(path_);
    if (bytes_.empty()) {
        throw std::runtime_error("cannot read " + path_.string());
    }
}

void NavFile::save() const
{
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
}

uint32_t NavFile::be16(size_t at) const
{
    return uint32_t{bytes_.at(at)} << 8 | bytes_.at(at + 1);
}

uint32_t NavFile::be32(size_t at) const
{
    return be16(at) << 16 | be16(at + 2);
}

void NavFile::put16(size_t at, uint32_t value)
{
    bytes_.at(at) = static_cast<uint8_t>(value >> 8);
    bytes_.at(at + 1) = static_cast<uint8_t>(value);
}

void NavFile::put32(size_t at, uint32_t value)
{
    put16(at, value >> 16);
    put16(at + 2, value & 0xFFFF);
}

size_t NavFile::firstStn() const
{
    size_t item = firstPlayItem();
    size_t at = item + 34;
    if (u8(item + 12) & 0x10) {
        at += 2 + (u8(at) > 1 ? u8(at) - 1 : 0) * 10u;
    }
    return at;
}

size_t NavFile::firstStreamMap() const
{
    size_t mapPosition = entryPoints() + 6;
    return mapPosition + be32(mapPosition + 2 + 8);
}

bool writeImage(const fs::path &dir, const fs::path &image)
{
    std::string command = "genisoimage -quiet -udf -o '" + image.string() + "' '" + dir.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 && fs::exists(image);
}

std::vector<fs::path> withBackup(const fs::path &disc, const std::string &rel)
{
    std::vector<fs::path> files{disc / rel};
    fs::path backup = disc / "BDMV" / "BACKUP" / fs::path(rel).lexically_relative("BDMV");
    if (fs::exists(backup)) {
        files.push_back(backup);
    }
    return files;
}

} // namespace guard_test
