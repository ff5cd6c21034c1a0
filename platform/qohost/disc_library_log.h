// SPDX-License-Identifier: LGPL-2.1-or-later
// libbluray's own messages. It logs by itself to standard error; qohost
// keeps its critical messages to name the cause of a refusal, and shows
// them (as libbluray would) only with -v.
#pragma once

#include <string>

namespace qohost {

void captureDiscLibraryLog(bool echo);

// The first critical message since the last call, without libbluray's
// "file:line: " prefix; empty when there was none.
std::string takeDiscLibraryMessage();

} // namespace qohost
