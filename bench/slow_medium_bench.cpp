// SPDX-License-Identifier: LGPL-2.1-or-later
// The plug-in on a slow medium (a USB stick, a network share: the cost is
// the number of requests), modelled by bench/slow_medium, preloaded: every
// open, path look-up, listing and read of a disc file is a request charged
// a latency plus its bytes. Each case is timed for the plug-in, for
// libbluray alone doing the same specified work, and for ffmpeg's bluray:
// protocol; a case's time is the wall time plus the model's charge.
//   open: the demuxer's open, find-stream and first raw chunk (the byte
//     source's open with its 1 MiB fill, the catalogue's own disc); beside
//     it libbluray alone opening twice (title list, the title information of
//     every listed title, playlist, and for the first the seek to time 0 and
//     a 1 MiB read), and ffmpeg's avio_open2 and one 0x12000-byte read.
//   time seek: a time seek and its seek frame; libbluray alone bd_seek_time
//     and the 1 MiB read a time seek refills with; ffmpeg a byte seek to the
//     same share of the title and one read.
// It prints the figures and ratios, and asserts nothing.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <libbluray/bluray.h>

#if QO_BENCH_FFMPEG
extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}
#endif

#include "bench_discs.h"
#include "loaded_plugin.h"

namespace {

using bench::plugin;
using Clock = std::chrono::steady_clock;

constexpr int kFirstFill = 1 << 20;
constexpr int kRawChunk = 0x12000;
constexpr int kOpenRuns = 3;
constexpr int kSeekRuns = 10;
constexpr int kRepetitions = 3;

// Targets spread over the 200 s title, the same sequence for every contender.
constexpr int64_t kSeekTargetsMs[] = {7000, 151000, 42000, 188000, 99000, 12500, 171000, 63000, 120500, 30000};

using Totals = void (*)(uint64_t *, uint64_t *, uint64_t *);

Totals modelTotals()
{
    static Totals totals = reinterpret_cast<Totals>(dlsym(RTLD_DEFAULT, "qo_slow_medium_totals"));
    return totals;
}

// What the medium charged so far.
struct Charge {
    uint64_t requests = 0;
    uint64_t ns = 0;
    uint64_t bytes = 0;
};

Charge charged()
{
    Charge c;
    modelTotals()(&c.requests, &c.ns, &c.bytes);
    return c;
}

// Times one iteration's work on the model: wall time plus the charge.
class ModelledIteration {
public:
    explicit ModelledIteration(benchmark::State &state) : state_(state), before_(charged()), start_(Clock::now()) {}
    ~ModelledIteration()
    {
        double wall = std::chrono::duration<double>(Clock::now() - start_).count();
        Charge after = charged();
        state_.SetIterationTime(wall + static_cast<double>(after.ns - before_.ns) * 1e-9);
        state_.counters["requests"] += static_cast<double>(after.requests - before_.requests);
        state_.counters["MiB"] += static_cast<double>(after.bytes - before_.bytes) / (1 << 20);
    }
    ModelledIteration(const ModelledIteration &) = delete;
    ModelledIteration &operator=(const ModelledIteration &) = delete;

private:
    benchmark::State &state_;
    Charge before_;
    Clock::time_point start_;
};

void perIteration(benchmark::State &state)
{
    for (const char *name : {"requests", "MiB"}) {
        state.counters[name] = benchmark::Counter(state.counters[name], benchmark::Counter::kAvgIterations);
    }
}

// A disc of one 200 s title, and one of 500 playlists.
const std::string &oneTitle()
{
    static const std::string path = bench::longTitleDisc().string();
    return path;
}

const std::string &manyPlaylists()
{
    static const std::string path = bench::manyPlaylistsDisc().string();
    return path;
}

std::string locatorOf(const std::string &disc)
{
    return "bluray:" + disc + (disc == oneTitle() ? "?playlist=1" : "?");
}

QO_HANDLE openDemuxer(const std::string &disc)
{
    const auto &d = plugin().demuxer();
    QO_HANDLE h = 0;
    if (d.fmt_open(locatorOf(disc).c_str(), &plugin().format().stProtocolFun, &h) != 0 ||
        d.fmt_find_stream(h, nullptr) != 0) {
        std::cerr << "slow_medium_bench: the demuxer cannot open " << disc << "\n";
        std::exit(1);
    }
    return h;
}

void BM_OpenPlugin(benchmark::State &state, const std::string &(*disc)())
{
    const auto &d = plugin().demuxer();
    for (auto _ : state) {
        ModelledIteration timed(state);
        QO_HANDLE h = openDemuxer(disc());
        QO_FORMAT_FRAME_S frame{};
        if (d.fmt_read(h, &frame) == 0) {
            d.fmt_free(h, &frame);
        }
        d.fmt_close(h);
    }
    perIteration(state);
}

// libbluray's part of one open as the plug-in specifies it: the title list,
// every listed title's information (the longest, or the one named), the
// playlist made current.
BLURAY *openAndSelect(const std::string &disc)
{
    BLURAY *bd = bd_open(disc.c_str(), nullptr);
    if (bd == nullptr) {
        return nullptr;
    }
    bd_get_disc_info(bd);
    uint32_t titles = bd_get_titles(bd, TITLES_FILTER_DUP_TITLE | TITLES_FILTER_DUP_CLIP, 180);
    bool named = disc == oneTitle();
    uint32_t playlist = named ? 1 : 0;
    uint64_t best = 0;
    for (uint32_t t = 0; t < titles; ++t) {
        if (BLURAY_TITLE_INFO *info = bd_get_title_info(bd, t, 0)) {
            bool found = named && info->playlist == 1;
            if (!named && info->duration > best) {
                best = info->duration;
                playlist = info->playlist;
            }
            bd_free_title_info(info);
            if (found) {
                break;
            }
        }
    }
    bd_select_playlist(bd, playlist);
    return bd;
}

void BM_OpenLibblurayAlone(benchmark::State &state, const std::string &(*disc)())
{
    static std::vector<unsigned char> fill(kFirstFill);
    static std::vector<unsigned char> chunk(kRawChunk);
    for (auto _ : state) {
        ModelledIteration timed(state);
        BLURAY *source = openAndSelect(disc());
        bd_get_title_size(source);
        bd_seek_time(source, 0);
        int got = bd_read(source, fill.data(), kFirstFill);
        BLURAY *catalogue = openAndSelect(disc());
        bd_select_angle(catalogue, 0);
        bd_close(catalogue);
        std::memcpy(chunk.data(), fill.data(), got > kRawChunk ? kRawChunk : 0);
        benchmark::DoNotOptimize(chunk.data());
        bd_close(source);
    }
    perIteration(state);
}

void BM_SeekPlugin(benchmark::State &state)
{
    const auto &d = plugin().demuxer();
    QO_HANDLE h = openDemuxer(oneTitle());
    QO_FORMAT_FILE_INFO_S info{};
    d.fmt_getinfo(h, &info);
    const QO_S32 video = info.astProgramInfo[0].stVidStream.s32StreamIndex;
    size_t next = 0;
    for (auto _ : state) {
        ModelledIteration timed(state);
        d.fmt_seek_pts(h, video, kSeekTargetsMs[next++ % std::size(kSeekTargetsMs)], QO_FORMAT_AVSEEK_FLAG_BACKWARD);
        QO_FORMAT_FRAME_S frame{};
        if (d.fmt_read(h, &frame) == 0) {
            d.fmt_free(h, &frame);
        }
    }
    d.fmt_close(h);
    perIteration(state);
}

void BM_SeekLibblurayAlone(benchmark::State &state)
{
    static std::vector<unsigned char> fill(kFirstFill);
    BLURAY *bd = openAndSelect(oneTitle());
    size_t next = 0;
    for (auto _ : state) {
        ModelledIteration timed(state);
        bd_seek_time(bd, static_cast<uint64_t>(kSeekTargetsMs[next++ % std::size(kSeekTargetsMs)]) * 90);
        benchmark::DoNotOptimize(bd_read(bd, fill.data(), kFirstFill));
    }
    bd_close(bd);
    perIteration(state);
}

#if QO_BENCH_FFMPEG
AVIOContext *openFfmpeg(const std::string &disc)
{
    AVDictionary *options = nullptr;
    if (disc == oneTitle()) {
        av_dict_set(&options, "playlist", "1", 0);
    }
    AVIOContext *io = nullptr;
    int result = avio_open2(&io, ("bluray:" + disc).c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    return result < 0 ? nullptr : io;
}

void BM_OpenFfmpeg(benchmark::State &state, const std::string &(*disc)())
{
    std::vector<unsigned char> chunk(kRawChunk);
    for (auto _ : state) {
        ModelledIteration timed(state);
        AVIOContext *io = openFfmpeg(disc());
        if (io == nullptr) {
            state.SkipWithError("ffmpeg cannot open the disc");
            break;
        }
        benchmark::DoNotOptimize(avio_read(io, chunk.data(), kRawChunk));
        avio_closep(&io);
    }
    perIteration(state);
}

void BM_SeekFfmpeg(benchmark::State &state)
{
    std::vector<unsigned char> chunk(kRawChunk);
    AVIOContext *io = openFfmpeg(oneTitle());
    if (io == nullptr) {
        state.SkipWithError("ffmpeg cannot open the disc");
        return;
    }
    int64_t size = avio_size(io);
    size_t next = 0;
    for (auto _ : state) {
        ModelledIteration timed(state);
        double share = static_cast<double>(kSeekTargetsMs[next++ % std::size(kSeekTargetsMs)]) / 200000.0;
        avio_seek(io, static_cast<int64_t>(share * static_cast<double>(size)) / 192 * 192, SEEK_SET);
        benchmark::DoNotOptimize(avio_read(io, chunk.data(), kRawChunk));
    }
    avio_closep(&io);
    perIteration(state);
}
#endif

void configure(benchmark::internal::Benchmark *b, int runs)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs)->Repetitions(kRepetitions);
    b->ReportAggregatesOnly(true);
}

void registerAll()
{
    struct Disc {
        const char *name;
        const std::string &(*path)();
    };
    for (Disc disc : {Disc{"one_playlist", oneTitle}, Disc{"500_playlists", manyPlaylists}}) {
        std::string suffix = std::string("/") + disc.name;
        configure(benchmark::RegisterBenchmark(("open/plugin" + suffix).c_str(), BM_OpenPlugin, disc.path), kOpenRuns);
        configure(benchmark::RegisterBenchmark(("open/libbluray" + suffix).c_str(), BM_OpenLibblurayAlone, disc.path),
                  kOpenRuns);
#if QO_BENCH_FFMPEG
        configure(benchmark::RegisterBenchmark(("open/ffmpeg" + suffix).c_str(), BM_OpenFfmpeg, disc.path), kOpenRuns);
#endif
    }
    configure(benchmark::RegisterBenchmark("seek/plugin/one_playlist", BM_SeekPlugin), kSeekRuns);
    configure(benchmark::RegisterBenchmark("seek/libbluray/one_playlist", BM_SeekLibblurayAlone), kSeekRuns);
#if QO_BENCH_FFMPEG
    configure(benchmark::RegisterBenchmark("seek/ffmpeg/one_playlist", BM_SeekFfmpeg), kSeekRuns);
#endif
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                median_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        std::cout << "\nratios (same run, medians of " << kRepetitions << "), the plug-in's time as a multiple of:\n";
        for (const char *task : {"open/%s/one_playlist", "seek/%s/one_playlist", "open/%s/500_playlists"}) {
            auto name = [&](const char *who) {
                char out[64];
                std::snprintf(out, sizeof out, task, who);
                return std::string(out);
            };
            auto ours = median_.find(name("plugin"));
            if (ours == median_.end()) {
                continue;
            }
            std::cout << "  " << name("*") << ":";
            for (const char *peer : {"libbluray", "ffmpeg"}) {
                auto theirs = median_.find(name(peer));
                if (theirs != median_.end()) {
                    std::cout << "  " << ours->second / theirs->second << "x " << peer;
                }
            }
            std::cout << "\n";
        }
    }

private:
    std::map<std::string, double> median_;
};

// The model must be in the process before anything opens a file: the
// program runs itself again with it preloaded, the disc folder its root.
void preloadModel(char **argv)
{
    if (modelTotals() != nullptr) {
        return;
    }
    std::string root = (std::filesystem::path(QO_BINARY_DIR) / "bench").string();
    setenv("LD_PRELOAD", QO_SLOW_MEDIUM_PATH, 1);
    setenv("QO_SLOW_ROOT", root.c_str(), 0);
    execv("/proc/self/exe", argv);
    std::cerr << "slow_medium_bench: cannot run itself with " << QO_SLOW_MEDIUM_PATH << " preloaded\n";
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    preloadModel(argv);
    // The discs are made before the clock runs; making them is no request.
    oneTitle();
    manyPlaylists();
#if QO_BENCH_FFMPEG
    av_log_set_level(AV_LOG_QUIET);
#endif
    registerAll();
    benchmark::Initialize(&argc, argv);
    std::cout << "slow medium: " << (getenv("QO_SLOW_LATENCY_US") ? getenv("QO_SLOW_LATENCY_US") : "1000")
              << " us a request, " << (getenv("QO_SLOW_MBPS") ? getenv("QO_SLOW_MBPS") : "30") << " MB/s, files under "
              << getenv("QO_SLOW_ROOT") << "\n";
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
