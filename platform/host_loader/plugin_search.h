// SPDX-License-Identifier: LGPL-2.1-or-later
// Where a tool finds the plug-in it loads when none is named: its own, never
// a build folder's path compiled in.
#pragma once

#include <string>

namespace qo {

// Beside the executable (the device bundle, and the build tree, where the
// build puts a link to the built plug-in there), else in the installed
// plug-in folder relative to it. The first candidate when neither exists.
std::string defaultPluginPath();

} // namespace qo
