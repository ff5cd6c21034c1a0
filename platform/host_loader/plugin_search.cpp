// SPDX-License-Identifier: LGPL-2.1-or-later
#include "plugin_search.h"

#include <filesystem>
#include <system_error>

namespace qo {

namespace fs = std::filesystem;

std::string defaultPluginPath()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, here stays empty and the candidates become relative to the
    // working directory.
    const fs::path here = ec ? fs::path() : self.parent_path();
    const fs::path candidates[] = {
        here / "libbluraydemuxer.so",
#ifdef QO_BIN_TO_PLUGIN_DIR
        here / QO_BIN_TO_PLUGIN_DIR / "libbluraydemuxer.so",
#endif
    };
    for (const auto &candidate : candidates) {
        // With ec given, a path that cannot be examined counts as absent instead of throwing.
        if (fs::exists(candidate, ec)) {
            return candidate.lexically_normal().string();
        }
    }
    return candidates[0].string();
}

} // namespace qo
