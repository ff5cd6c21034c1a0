// SPDX-License-Identifier: LGPL-2.1-or-later
#include "disc_helpers.h"

#include <algorithm>
#include <map>
#include <memory>

namespace mkdisc_test {

namespace {

// Gives the tests discs by name: a disc is written on its first request and handed out again after
// that, and the bytes a title should deliver are cut from its clip files. presetDisc and
// describedDisc differ only in the callback they pass to writtenOnce, which keeps folder and truth
// in static storage. A later call under a known name does not run its callback.
const Disc &writtenOnce(const std::string &name,
                        const std::function<mkdisc::Truth(const std::filesystem::path &)> &write)
{
    static qo_test::TempFolder root("mkdisc-test");
    static std::map<std::string, std::unique_ptr<Disc>> discs;
    auto &disc = discs[name];
    if (!disc) {
        disc = std::make_unique<Disc>();
        disc->dir = root.path() / name;
        disc->truth = write(disc->dir);
    }
    return *disc;
}

} // namespace

const Disc &presetDisc(const std::string &name)
{
    return writtenOnce(name, [&](const std::filesystem::path &dir) { return mkdisc::writePreset(name, dir); });
}

const Disc &describedDisc(const std::string &name, const std::function<mkdisc::DiscDesc()> &describe)
{
    return writtenOnce(name, [&](const std::filesystem::path &dir) { return mkdisc::writeDisc(describe(), dir); });
}

std::vector<uint8_t> expectedTitleBytes(const Disc &disc, const mkdisc::PlaylistTruth &playlist)
{
    std::vector<uint8_t> out;
    for (const auto &item : playlist.items) {
        const auto file = qo_test::fileBytes(disc.dir / disc.truth.clip(item.clip).m2ts);
        const size_t from = size_t(item.startPacket) * mkdisc::kPacketSize;
        // A truncated clip file can end before its packet range does, so the end is clamped to the
        // file.
        const size_t to = std::min(file.size(), size_t(item.endPacket) * mkdisc::kPacketSize);
        out.insert(out.end(), file.begin() + from, file.begin() + to);
    }
    return out;
}

uint16_t packetPid(const uint8_t *p)
{
    // The mask drops the three flag bits above the PID: p[5] = 0x50 and p[6] = 0x11 give 0x1011.
    return static_cast<uint16_t>(((p[5] & 0x1F) << 8) | p[6]);
}

} // namespace mkdisc_test
