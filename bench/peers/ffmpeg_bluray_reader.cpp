// SPDX-License-Identifier: LGPL-2.1-or-later
// The peer that a player built on ffmpeg would use: libavformat's own
// bluray: protocol through avio, reading, seeking by time and opening.
//   ffmpeg_bluray_reader play DISC PLAYLIST          read the title to its end
//   ffmpeg_bluray_reader seek DISC PLAYLIST COUNT [PID]  COUNT seeks, each gathering a seek frame
//   ffmpeg_bluray_reader open DISC PLAYLIST COUNT        open and close COUNT times
// Prints one JSON line: what was done and the seconds it took in-process.
extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bdmv_units.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

AVIOContext *openTitle(const std::string &disc, const std::string &playlist)
{
    AVDictionary *options = nullptr;
    av_dict_set(&options, "playlist", playlist.c_str(), 0);
    AVIOContext *io = nullptr;
    int result = avio_open2(&io, ("bluray:" + disc).c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        char why[128];
        av_strerror(result, why, sizeof why);
        std::fprintf(stderr, "ffmpeg_bluray_reader: cannot open bluray:%s: %s\n", disc.c_str(), why);
        std::exit(1);
    }
    return io;
}

int play(const std::string &disc, const std::string &playlist)
{
    auto start = Clock::now();
    AVIOContext *io = openTitle(disc, playlist);
    std::vector<unsigned char> buffer(0x12000);
    long long total = 0;
    for (int n; (n = avio_read(io, buffer.data(), int(buffer.size()))) > 0;) {
        total += n;
    }
    avio_closep(&io);
    std::printf("{\"bytes\": %lld, \"seconds\": %.6f}\n", total, secondsSince(start));
    return 0;
}

// What the plug-in hands the host after a time seek: the packets from the
// PID's first PES start up to and including its next one.
size_t gatherSeekFrame(AVIOContext *io, int pid, std::vector<unsigned char> &frame)
{
    unsigned char packet[bdmv::kSourcePacketSize];
    bool started = false;
    frame.clear();
    while (avio_read(io, packet, sizeof packet) == int(sizeof packet)) {
        bool head = packet[bdmv::kSourcePacketHeaderSize] == bdmv::kSyncByte &&
                    ((packet[5] & 0x1F) << 8 | packet[6]) == pid && (packet[5] & 0xE0) != 0;
        if (started || head) {
            frame.insert(frame.end(), packet, packet + sizeof packet);
        }
        if (head && started) {
            break;
        }
        started = started || head;
    }
    return frame.size();
}

int seek(const std::string &disc, const std::string &playlist, int count, int pid)
{
    AVIOContext *io = openTitle(disc, playlist);
    int64_t size = avio_size(io);
    std::vector<unsigned char> frame;
    // Times spread over the first 280 s, stepping by a prime number of seconds.
    auto start = Clock::now();
    const char *how = "time";
    int gathered = 0;
    for (int i = 0; i < count; ++i) {
        int64_t seconds = (i * 37) % 280;
        int64_t landed = avio_seek_time(io, -1, seconds * bdmv::kClockHz, 0);
        if (landed == AVERROR(ENOSYS)) {
            // The protocol has no time seek: a byte seek to the same share of the title.
            how = "byte";
            landed = avio_seek(io, size / 300 * seconds, SEEK_SET);
        }
        if (landed < 0) {
            std::fprintf(stderr, "ffmpeg_bluray_reader: seek %d failed\n", i);
            return 1;
        }
        gathered += gatherSeekFrame(io, pid, frame) > 0;
    }
    double elapsed = secondsSince(start);
    avio_closep(&io);
    std::printf("{\"seeks\": %d, \"frames\": %d, \"seek\": \"%s\", \"seconds\": %.6f}\n", count, gathered, how,
                elapsed);
    return 0;
}

int open(const std::string &disc, const std::string &playlist, int count)
{
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        AVIOContext *io = openTitle(disc, playlist);
        avio_closep(&io);
    }
    std::printf("{\"opens\": %d, \"seconds\": %.6f}\n", count, secondsSince(start));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_ERROR);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "play") {
        return play(args[1], args[2]);
    }
    if (args.size() == 4 && args[0] == "open") {
        return open(args[1], args[2], std::atoi(args[3].c_str()));
    }
    if ((args.size() == 4 || args.size() == 5) && args[0] == "seek") {
        int pid = args.size() == 5 ? int(std::strtol(args[4].c_str(), nullptr, 0)) : 0x1011;
        return seek(args[1], args[2], std::atoi(args[3].c_str()), pid);
    }
    std::fprintf(stderr, "usage: ffmpeg_bluray_reader play|seek|open DISC PLAYLIST [COUNT [PID]]\n");
    return 2;
}
