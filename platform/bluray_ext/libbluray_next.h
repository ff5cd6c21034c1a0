// SPDX-License-Identifier: LGPL-2.1-or-later
// libbluray's own definitions of the functions that this library puts in
// front of them, found behind it in the process's lookup order.
#pragma once

#include <cstdint>

#include <libbluray/bluray.h>

namespace bluray_ext::next {

// Each answers like libbluray would for a missing disc when libbluray's
// definition cannot be found behind this library.
int64_t seekTime(BLURAY *bd, uint64_t tick);
int selectPlaylist(BLURAY *bd, uint32_t playlist);
int selectTitle(BLURAY *bd, uint32_t titleIdx);
void close(BLURAY *bd);

// True when the process's bd_seek_time is this library's, that is when the
// library was loaded before libbluray; otherwise no seek flag can act.
bool seekTimeInterposed();

} // namespace bluray_ext::next
