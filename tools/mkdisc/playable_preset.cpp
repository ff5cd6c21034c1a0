// SPDX-License-Identifier: LGPL-2.1-or-later
#include "playable_preset.h"

#include <stdexcept>

#include "program_run.h"

namespace mkdisc {

Truth writePlayablePreset(const std::filesystem::path &dir)
{
    const auto ffmpeg = findOnPath("ffmpeg");
    if (!ffmpeg)
        throw std::runtime_error("the playable preset wraps a stream that ffmpeg makes, and ffmpeg is not "
                                 "installed (Debian package ffmpeg)");
    std::filesystem::create_directories(dir);
    const auto source = dir / "source.m2ts";
    // 181 s: the plug-in plays titles of 3 minutes or more. 480p at 23.976
    // fps (format 3, rate 1), a key frame a second.
    const auto made = runProgram({*ffmpeg,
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
        std::filesystem::remove(source);
        throw std::runtime_error("ffmpeg could not make the playable preset's stream: " + made.lastError);
    }
    Truth truth = writeDisc(wrapDescription(source, {}), dir);
    std::filesystem::remove(source);
    return truth;
}

} // namespace mkdisc
