// SPDX-License-Identifier: LGPL-2.1-or-later
// libbluray's description of the title a disc has selected, and of its clips.
#pragma once

#include <memory>

#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>

namespace bluray_ext {

struct TitleInfoRelease {
    void operator()(BLURAY_TITLE_INFO *info) const { bd_free_title_info(info); }
};
using TitleInfo = std::unique_ptr<BLURAY_TITLE_INFO, TitleInfoRelease>;

struct ClipInfoRelease {
    void operator()(CLPI_CL *clip) const { bd_free_clpi(clip); }
};
using ClipInfo = std::unique_ptr<CLPI_CL, ClipInfoRelease>;

// The playlist information of the selected title, at the current angle;
// null when no title is selected or the information found does not match it.
TitleInfo selectedTitle(BLURAY *bd);

// The clip information of the selected title's play item clipRef.
ClipInfo clipInfo(BLURAY *bd, unsigned clipRef);

} // namespace bluray_ext
