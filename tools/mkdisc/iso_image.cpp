// SPDX-License-Identifier: LGPL-2.1-or-later
#include "iso_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "destination.h"
#include "process_run.h"

namespace mkdisc {

void writeIsoImage(const std::filesystem::path &disc, const std::filesystem::path &image)
{
    const auto genisoimage = process_run::findProgram("genisoimage");
    if (!genisoimage) {
        throw std::runtime_error("--iso needs genisoimage, which is not installed (Debian package genisoimage)");
    }
    // The destination's own fault is told as such, not as genisoimage's.
    const bool existed = std::filesystem::exists(image);
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw std::runtime_error("cannot write the image " + image.string() + ": " + std::strerror(errno));
    }
    close(fd);
    // UDF, which libbluray reads; the truth file stays beside the image, not in it.
    const auto made = process_run::run({*genisoimage, "-quiet", "-udf", "-allow-limited-size", "-V", "MKDISC", "-m",
                                        "truth.json", "-m", kWrittenFilesName, "-o", image.string(), disc.string()});
    if (made.exitStatus != 0) {
        if (!existed) {
            std::filesystem::remove(image);
        }
        throw std::runtime_error("genisoimage could not write " + image.string() + ": " + made.lastError);
    }
}

} // namespace mkdisc
