// SPDX-License-Identifier: LGPL-2.1-or-later
// The plug-in's side of the open and seek benchmarks, timed in-process the
// way ffmpeg_bluray_reader times ffmpeg's protocol: through qohost's session,
// that is through g_stFormat_entry in the player's calling order.
//   plugin_timer open PLUGIN LOCATOR COUNT   probe, open, find-stream, close COUNT times
//   plugin_timer seek PLUGIN LOCATOR COUNT   COUNT time seeks, each with its seek frame
// Prints one JSON line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demuxer_session.h"
#include "disc_library_log.h"
#include "exit_codes.h"
#include "plugin_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int open(const qo::PluginLibrary &plugin, const std::string &locator, int count)
{
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        qohost::DemuxerSession session(plugin, locator);
    }
    std::printf("{\"opens\": %d, \"seconds\": %.6f}\n", count, secondsSince(start));
    return 0;
}

int seek(const qo::PluginLibrary &plugin, const std::string &locator, int count)
{
    qohost::DemuxerSession session(plugin, locator);
    int32_t video = session.info().astProgramInfo[0].stVidStream.s32StreamIndex;
    auto start = Clock::now();
    int gathered = 0;
    for (int i = 0; i < count; ++i) {
        int64_t seconds = (i * 37) % 280; // the times ffmpeg_bluray_reader uses
        if (session.seekTime(video, seconds * 1000, QO_FORMAT_AVSEEK_FLAG_NORMAL) < 0) {
            std::fprintf(stderr, "plugin_timer: seek %d refused\n", i);
            return 1;
        }
        auto frame = session.read();
        gathered += frame && frame->record().u32Len > 0;
    }
    std::printf("{\"seeks\": %d, \"frames\": %d, \"seek\": \"time\", \"seconds\": %.6f}\n", count, gathered,
                secondsSince(start));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 4 || (args[0] != "open" && args[0] != "seek")) {
        std::fprintf(stderr, "usage: plugin_timer open|seek PLUGIN LOCATOR COUNT\n");
        return 2;
    }
    try {
        qohost::captureDiscLibraryLog(false);
        auto plugin = qohost::loadPlugin(args[1]);
        int count = std::atoi(args[3].c_str());
        return args[0] == "open" ? open(*plugin, args[2], count) : seek(*plugin, args[2], count);
    } catch (const qohost::Failure &failure) {
        std::fprintf(stderr, "plugin_timer: %s\n", failure.what());
        return int(failure.code());
    }
}
