// SPDX-License-Identifier: LGPL-2.1-or-later
#include "iso_image.h"

#include <stdexcept>

#include "program_run.h"

namespace mkdisc {

void writeIsoImage(const std::filesystem::path &disc, const std::filesystem::path &image)
{
    const auto genisoimage = findOnPath("genisoimage");
    if (!genisoimage)
        throw std::runtime_error("--iso needs genisoimage, which is not installed (Debian package genisoimage)");
    // UDF, which libbluray reads; the truth file stays beside the image, not in it.
    const auto made = runProgram({*genisoimage, "-quiet", "-udf", "-allow-limited-size", "-V", "MKDISC", "-m",
                                  "truth.json", "-o", image.string(), disc.string()});
    if (made.exitStatus != 0)
        throw std::runtime_error("genisoimage could not write " + image.string() + ": " + made.lastError);
}

} // namespace mkdisc
