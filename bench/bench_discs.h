// SPDX-License-Identifier: LGPL-2.1-or-later
// The benchmarks' generated discs, each made once into the build tree.
#pragma once

#include <cstdint>
#include <filesystem>

#include "mkdisc.h"

namespace bench {

// A title of about 190 MiB (200 s, so that it counts as a relevant title), playlist 1.
inline const std::filesystem::path &longTitleDisc()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::path(QO_BINARY_DIR) / "bench" / "bytesource-disc";
        if (!std::filesystem::exists(d / "truth.json")) {
            mkdisc::DiscDesc desc = mkdisc::presetDescription("large");
            mkdisc::ClipDesc &clip = desc.clips.at(0);
            clip.duration = 200 * mkdisc::kTicksPerSecond;
            for (auto &stream : clip.programmes.at(0).streams) {
                if (stream.pid == 0x1011) {
                    stream.pesPackets = 600;
                    stream.keyPackets = 900;
                }
            }
            std::filesystem::remove_all(d);
            mkdisc::writeDisc(desc, d);
        }
        return d;
    }();
    return dir;
}

constexpr int kManyPlaylists = 500;

// 500 playlists, each a different cut (181 s and more) of one 200 s clip.
inline const std::filesystem::path &manyPlaylistsDisc()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::path(QO_BINARY_DIR) / "bench" / "open-500-playlists";
        if (!std::filesystem::exists(d / "truth.json")) {
            mkdisc::DiscDesc desc = mkdisc::presetDescription("basic");
            desc.playlists.clear();
            for (int n = 0; n < kManyPlaylists; ++n) {
                mkdisc::PlaylistDesc p;
                p.number = static_cast<uint32_t>(n);
                mkdisc::PlayItemDesc item;
                item.clip = 1;
                item.outTime = static_cast<int64_t>((181 * 1000 + n * 30) * (mkdisc::kTicksPerSecond / 1000));
                p.items.push_back(item);
                desc.playlists.push_back(p);
            }
            mkdisc::writeDisc(desc, d);
        }
        return d;
    }();
    return dir;
}

} // namespace bench
