// SPDX-License-Identifier: LGPL-2.1-or-later
#include "iso_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "destination.h"
#include "process_run.h"

namespace mkdisc {

namespace fs = std::filesystem;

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
    // UDF, which libbluray reads; the truth file stays beside the image, not
    // in it, and so does an image written into the disc's folder.
    const fs::path folder = fs::absolute(disc).lexically_normal();
    std::vector<std::string> argv{*genisoimage, "-quiet",     "-udf", "-allow-limited-size", "-V", "MKDISC",
                                  "-m",         "truth.json", "-m",   kWrittenFilesName};
    const fs::path own = fs::absolute(image).lexically_normal();
    const fs::path relative = own.lexically_relative(folder);
    if (!relative.empty() && *relative.begin() != "..") {
        argv.insert(argv.end(), {"-x", (folder / relative).string()});
    }
    argv.insert(argv.end(), {"-o", image.string(), folder.string()});
    const auto made = process_run::run(argv);
    if (made.exitStatus != 0) {
        if (!existed) {
            std::filesystem::remove(image);
        }
        throw std::runtime_error("genisoimage could not write " + image.string() + ": " + made.lastError);
    }
}

} // namespace mkdisc
