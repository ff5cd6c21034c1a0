// SPDX-License-Identifier: LGPL-2.1-or-later
// Discs written by the generator for this test process, and libbluray
// handles on them that close themselves.
#pragma once

#include <cstdint>
#include <memory>

#include <libbluray/bluray.h>

#include "disc_helpers.h"
#include "mkdisc.h"

namespace ext_test {

// Written once per process, into a folder of its own that goes at exit.
using GeneratedDisc = mkdisc_test::Disc;
using mkdisc_test::describedDisc;
using mkdisc_test::presetDisc;

struct DiscClose {
    void operator()(BLURAY *bd) const { bd_close(bd); }
};
using Disc = std::unique_ptr<BLURAY, DiscClose>;

// The disc open, its title list read as the plug-in reads it, no title selected.
Disc openDisc(const GeneratedDisc &disc);
// The same with the playlist selected; null when either step fails.
Disc openPlaylist(const GeneratedDisc &disc, uint32_t playlist);

} // namespace ext_test
