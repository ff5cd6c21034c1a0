// SPDX-License-Identifier: LGPL-2.1-or-later
// Counts libbluray discs and title information alive in the process: the
// test executable defines bd_open, bd_close, bd_get_title_info and
// bd_free_title_info in front of the disc library's (the extension
// library's bd_close, then libbluray's) and forwards every call.
#pragma once

namespace disc_count {

int discsOpen();
int titleInfosAlive();
// A close of a disc that was not open (or twice).
int strayCloses();

} // namespace disc_count
