// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost's own look at a disc through libbluray, beside the plug-in's: to
// explain why the plug-in refused a locator, and to place a PTS on the
// title's time line. The disc is opened through the plug-in's file layer, so
// libbluray reads nothing of it unchecked here either.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <libbluray/bluray.h>

#include "locator.h"

namespace qohost {

// The file layer's record of one of qohost's own discs, with the disc.
struct GuardedDisc;
struct DiscCloser {
    void operator()(GuardedDisc *disc) const;
};
struct TitleInfoFreer {
    void operator()(bd_title_info *info) const;
};
using TitleInfo = std::unique_ptr<bd_title_info, TitleInfoFreer>;

// A disc open through the file layer; empty when it could not be opened.
class DiscHandle {
public:
    explicit DiscHandle(const std::string &path);
    bluray *get() const;
    explicit operator bool() const { return get() != nullptr; }
    // libbluray's findings on the disc's protection, as the handle that
    // decrypts it sees them.
    const BLURAY_DISC_INFO *protection() const;
    // When the file layer refused the disc because it cannot be decrypted:
    // what libbluray found of its protection; nullptr otherwise.
    const BLURAY_DISC_INFO *refusedProtection() const;
    // Whether the first unit of each of playlist's clips decrypts, as the
    // plug-in tries it before playing; when not, the disc is refused (the
    // line names path) and unitsUndecrypted() tells why.
    bool titleDecrypts(uint32_t playlist, const std::string &path);
    bool unitsUndecrypted() const;

private:
    std::unique_ptr<GuardedDisc, DiscCloser> disc_;
};

inline DiscHandle openDisc(const std::string &path)
{
    return DiscHandle(path);
}

// The titles the plug-in chooses among (its own filter).
uint32_t listTitles(bluray *bd);

// The playlist the plug-in plays for this locator, chosen by the plug-in's
// own title selection. nullopt when there is none.
std::optional<uint32_t> chosenPlaylist(bluray *bd, const Locator &locator);

TitleInfo playlistInfo(bluray *bd, uint32_t playlist);

} // namespace qohost
