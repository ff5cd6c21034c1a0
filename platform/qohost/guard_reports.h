// SPDX-License-Identifier: LGPL-2.1-or-later
// The reports of qohost's own copy of the plug-in's file layer: its
// refusals, kept for the diagnosis to name as the cause, and shown as they
// come with -v.
#pragma once

#include <string>
#include <vector>

namespace qohost {

void echoGuardReports(bool echo);

// The layer's reports since the last call, oldest first.
std::vector<std::string> takeGuardReports();

} // namespace qohost
