// SPDX-License-Identifier: LGPL-2.1-or-later
#include "playable_preset.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "destination.h"
#include "process_run.h"

namespace mkdisc {

namespace {

// Makes a disc around a test stream that ffmpeg encodes. writePlayablePreset looks for ffmpeg,
// clears the destination, has writePlayableStream encode into a scratch folder, then turns that
// file into a disc with wrapDescription and writeDisc. The scratch folder is removed on success
// and on failure alike, and errors travel as exceptions.
std::string ffmpegProgram()
{
    const auto ffmpeg = process_run::findProgram("ffmpeg");
    if (!ffmpeg) {
        throw std::runtime_error("the playable preset wraps a stream that ffmpeg makes, and ffmpeg is not "
                                 "installed (Debian package ffmpeg)");
    }
    return *ffmpeg;
}

} // namespace

// Both lavfi sources are endless, so -t sets the length. The arguments are separate strings, and
// -y overwrites an existing file without asking, which -nostdin would otherwise make impossible. A
// -g of 24 at 24000/1001 fps puts key frames at most 1.001 s apart.
void writePlayableStream(const std::filesystem::path &file, const PlayableStream &stream)
{
    // 23.976 fps, a key frame a second (the preset's 480p: format 3, rate 1).
    std::vector<std::string> argv{ffmpegProgram(),
                                  "-nostdin",
                                  "-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "testsrc2=size=" + stream.picture + ":rate=24000/1001",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=440:sample_rate=48000",
                                  "-t",
                                  std::to_string(stream.seconds),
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
                                  "mpegts"};
    // ffmpeg applies output options to the file name after them, so this has to come before the
    // name is added.
    if (stream.sourcePackets) {
        argv.insert(argv.end(), {"-mpegts_m2ts_mode", "1"});
    }
    argv.push_back(file.string());
    const auto made = process_run::run(argv);
    // A file written in part stays behind here; writePlayablePreset removes it with its folder.
    if (made.exitStatus != 0) {
        throw std::runtime_error("ffmpeg could not make the playable preset's stream: " + made.lastError);
    }
}

Truth writePlayablePreset(const std::filesystem::path &dir, bool force, const PlayableStream &stream)
{
    ffmpegProgram();              // a missing ffmpeg is told before anything is touched
    clearDestination(dir, force); // before ffmpeg's minute of work
    // Made in a folder of its own outside the destination, which holds only the disc.
    std::string scratch = (std::filesystem::temp_directory_path() / "mkdisc-playable-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so from here on scratch names the real
    // folder.
    if (mkdtemp(scratch.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder like " + scratch);
    }
    const auto source = std::filesystem::path(scratch) / "source.m2ts";
    try {
        writePlayableStream(source, stream);
        // The source file must still exist while the disc is written, hence the removal only
        // afterwards.
        Truth truth = writeDisc(wrapDescription(source, {}), dir, force);
        std::filesystem::remove_all(scratch);
        return truth;
    } catch (...) {
        // Catches everything so that no kind of exception leaves the folder behind, then passes
        // the same one on.
        std::filesystem::remove_all(scratch);
        throw;
    }
}

} // namespace mkdisc
