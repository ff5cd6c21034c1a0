// SPDX-License-Identifier: LGPL-2.1-or-later
// One host session through g_stFormat_entry: open, find-stream, raw reads
// to the end (kept when asked), a time seek and a byte seek, close.
#pragma once

#include <string>
#include <vector>

namespace guard_test {

struct Session {
    int findStream = 1;
    bool ended = false;
    long long titleSize = 0;
    std::vector<unsigned char> played; // only when kept
    std::string problem;
};

Session playThroughPlugin(const std::string &locator, bool keepBytes);

// What libbluray alone delivers for the playlist, as bd_splice reads it.
std::vector<unsigned char> playWithLibbluray(const std::string &path, unsigned playlist);

} // namespace guard_test
