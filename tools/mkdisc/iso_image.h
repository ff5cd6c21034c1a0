// SPDX-License-Identifier: LGPL-2.1-or-later
// A UDF image of a written disc folder, made by genisoimage, that libbluray
// opens as it opens the folder (bluray:IMAGE.iso).
#pragma once

#include <filesystem>

namespace mkdisc {

// Throws when genisoimage is missing or fails.
void writeIsoImage(const std::filesystem::path &disc, const std::filesystem::path &image);

} // namespace mkdisc
