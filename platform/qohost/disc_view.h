// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost's own look at a disc through libbluray, beside the plug-in's: to
// explain why the plug-in refused a locator, and to place a PTS on the
// title's time line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "locator.h"

struct bluray;
struct bd_title_info;

namespace qohost {

struct DiscCloser {
    void operator()(bluray *bd) const;
};
struct TitleInfoFreer {
    void operator()(bd_title_info *info) const;
};
using DiscHandle = std::unique_ptr<bluray, DiscCloser>;
using TitleInfo = std::unique_ptr<bd_title_info, TitleInfoFreer>;

// nullptr when libbluray cannot open the path.
DiscHandle openDisc(const std::string &path);

// The titles the plug-in chooses among: 3-minute titles, duplicates left out.
uint32_t listTitles(bluray *bd);

// The playlist the plug-in plays for this locator: the one asked for, else
// the longest listed title (ties to the first). nullopt when there is none.
std::optional<uint32_t> chosenPlaylist(bluray *bd, const Locator &locator);

TitleInfo playlistInfo(bluray *bd, uint32_t playlist);

} // namespace qohost
