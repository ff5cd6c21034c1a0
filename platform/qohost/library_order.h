// SPDX-License-Identifier: LGPL-2.1-or-later
// The extension library must come before libbluray in the process's lookup
// order, or its bd_seek_time (which applies the seek flag) is never called.
#pragma once

#include <optional>
#include <string>

namespace qohost {

// The file whose bd_seek_time the process calls, when that is not the
// extension library's; nullopt when the order is right.
std::optional<std::string> seekTimeHeldBefore();

} // namespace qohost
