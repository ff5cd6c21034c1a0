// SPDX-License-Identifier: LGPL-2.1-or-later
// A host session through the plug-in, watched: its diagnostics, and what it
// left behind in plug-in blocks, open discs and title information.
#pragma once

#include <string>

#include "session.h"

namespace guard_test::watched {

struct Outcome {
    Session session;
    std::string diagnostics;
    long liveBlocks = 0;
    int discsOpen = 0;
    int titleInfos = 0;
    int strayCloses = 0;
};

// Bounded by an alarm, under emulation too.
Outcome runWatched(const std::string &locator);

void expectClean(const Outcome &o);
void expectPlays(const Outcome &o);
void expectRefused(const Outcome &o, const std::string &line);

} // namespace guard_test::watched
