// SPDX-License-Identifier: LGPL-2.1-or-later
#include "playable_preset.h"

#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "destination.h"
#include "process_run.h"

namespace mkdisc {

Truth writePlayablePreset(const std::filesystem::path &dir, bool force)
{
    const auto ffmpeg = process_run::findProgram("ffmpeg");
    if (!ffmpeg)
        throw std::runtime_error("the playable preset wraps a stream that ffmpeg makes, and ffmpeg is not "
                                 "installed (Debian package ffmpeg)");
    clearDestination(dir, force); // before ffmpeg's minute of work
    // Made in a folder of its own outside the destination, which holds only the disc.
    std::string scratch = (std::filesystem::temp_directory_path() / "mkdisc-playable-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr)
        throw std::runtime_error("cannot make a folder like " + scratch);
    const auto source = std::filesystem::path(scratch) / "source.m2ts";
    // 181 s: the plug-in plays titles of 3 minutes or more. 480p at 23.976
    // fps (format 3, rate 1), a key frame a second.
    const auto made = process_run::run({*ffmpeg,
                                        "-nostdin",
                                        "-v",
                                        "error",
                                        "-y",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc2=size=640x480:rate=24000/1001",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=frequency=440:sample_rate=48000",
                                        "-t",
                                        "181",
                                        "-c:v",
                                        "libx264",
                                        "-preset",
                                        "ultrafast",
                                        "-g",
                                        "24",
                                        "-b:v",
                                        "200k",
                                        "-pix_fmt",
                                        "yuv420p",
                                        "-c:a",
                                        "ac3",
                                        "-b:a",
                                        "64k",
                                        "-ac",
                                        "2",
                                        "-f",
                                        "mpegts",
                                        "-mpegts_m2ts_mode",
                                        "1",
                                        source.string()});
    if (made.exitStatus != 0) {
        std::filesystem::remove_all(scratch);
        throw std::runtime_error("ffmpeg could not make the playable preset's stream: " + made.lastError);
    }
    try {
        Truth truth = writeDisc(wrapDescription(source, {}), dir, force);
        std::filesystem::remove_all(scratch);
        return truth;
    } catch (...) {
        std::filesystem::remove_all(scratch);
        throw;
    }
}

} // namespace mkdisc
