// SPDX-License-Identifier: LGPL-2.1-or-later
// What `--version` prints: the tool's own version, the plug-in file it
// loads with its descriptor's name and version, and the disc library's
// run-time version.
#pragma once

#include <string>

namespace qo {

struct VersionReport {
    std::string text; // one "what: value" line each
    bool pluginLoaded = false;
};

// The process needs libbluray (and the extension operations) for the
// plug-in to load; a tool that does not hold them has them loaded here from
// the system and from beside the plug-in file.
VersionReport versionReport(const std::string &tool, const std::string &pluginPath);

} // namespace qo
