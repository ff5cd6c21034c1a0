// The bluray: byte source measured the way the host drives it: the plug-in
// loaded into a process that holds libbluray and the extension library.
//   - reads the cache serves (192 and 0x12000 bytes) beside a plain memcpy of
//     the same size;
//   - a whole generated title read in 0x12000-byte requests through the byte
//     source beside a plain bd_read loop on the same disc.
// Both pairs run in the same process; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libbluray/bluray.h>

#include "mkdisc.h"
#include "plugin_library.h"

namespace {

constexpr int kChunk = 0x12000;

const qo::PluginLibrary &plugin()
{
    static std::unique_ptr<qo::PluginLibrary> library = [] {
        std::string error;
        auto loaded = qo::PluginLibrary::load(QO_PLUGIN_PATH, error);
        if (!loaded) {
            std::cerr << "bytesource_bench: " << error << "\n";
            std::exit(1);
        }
        return loaded;
    }();
    return *library;
}

// A title of about 190 MiB (200 s, so that it counts as a relevant title),
// generated once into the build tree.
const std::filesystem::path &disc()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::path(QO_BINARY_DIR) / "bench" / "bytesource-disc";
        if (!std::filesystem::exists(d / "truth.json")) {
            mkdisc::DiscDesc desc = mkdisc::presetDescription("large");
            mkdisc::ClipDesc &clip = desc.clips.at(0);
            clip.duration = 200 * mkdisc::kTicksPerSecond;
            for (auto &stream : clip.programmes.at(0).streams) {
                if (stream.pid == 0x1011) {
                    stream.pesPackets = 600;
                    stream.keyPackets = 900;
                }
            }
            std::filesystem::remove_all(d);
            mkdisc::writeDisc(desc, d);
        }
        return d;
    }();
    return dir;
}

std::string locator()
{
    return "bluray:" + disc().string() + "?playlist=1";
}

QO_HANDLE openByteSource()
{
    QO_HANDLE h = 0;
    if (plugin().protocol().url_open(locator().c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h) != 0) {
        std::cerr << "bytesource_bench: cannot open " << locator() << "\n";
        std::exit(1);
    }
    return h;
}

// Reads of `size` bytes, all served by the cache: when the cache runs short
// the reader moves back to the cache's first byte, itself a cache move.
void cacheRead(benchmark::State &state, int size)
{
    const auto &p = plugin().protocol();
    QO_HANDLE h = openByteSource();
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    int64_t behind = 0;
    for (auto _ : state) {
        if (behind + size > 1048576) {
            p.url_seek(h, -behind, 1);
            behind = 0;
        }
        benchmark::DoNotOptimize(p.url_read(h, buf.data(), size));
        behind += size;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
    p.url_close(h);
}

void memcpyPeer(benchmark::State &state, int size)
{
    std::vector<uint8_t> cache(1048576, 0x47);
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    size_t at = 0;
    for (auto _ : state) {
        if (at + static_cast<size_t>(size) > cache.size()) {
            at = 0;
        }
        std::memcpy(buf.data(), cache.data() + at, static_cast<size_t>(size));
        at += static_cast<size_t>(size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_CacheRead192(benchmark::State &state) { cacheRead(state, 192); }
void BM_Memcpy192(benchmark::State &state) { memcpyPeer(state, 192); }
void BM_CacheRead0x12000(benchmark::State &state) { cacheRead(state, kChunk); }
void BM_Memcpy0x12000(benchmark::State &state) { memcpyPeer(state, kChunk); }

void BM_TitleThroughByteSource(benchmark::State &state)
{
    const auto &p = plugin().protocol();
    std::vector<uint8_t> buf(kChunk);
    int64_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QO_HANDLE h = openByteSource();
        state.ResumeTiming();
        for (int n; (n = p.url_read(h, buf.data(), kChunk)) > 0;) {
            total += n;
        }
        state.PauseTiming();
        p.url_close(h);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(total);
}

void BM_TitleThroughBdRead(benchmark::State &state)
{
    std::vector<uint8_t> buf(kChunk);
    int64_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BLURAY *bd = bd_open(disc().c_str(), nullptr);
        bd_get_titles(bd, TITLES_RELEVANT, 180);
        bd_select_playlist(bd, 1);
        bd_seek_time(bd, 0);
        state.ResumeTiming();
        for (int n; (n = bd_read(bd, buf.data(), kChunk)) > 0;) {
            total += n;
        }
        state.PauseTiming();
        bd_close(bd);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(total);
}

BENCHMARK(BM_CacheRead192);
BENCHMARK(BM_Memcpy192);
BENCHMARK(BM_CacheRead0x12000);
BENCHMARK(BM_Memcpy0x12000);
BENCHMARK(BM_TitleThroughByteSource)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TitleThroughBdRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                perIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        std::cout << "\nratios (same run):\n";
        ratio("cache-served 192-byte read vs memcpy", "BM_CacheRead192", "BM_Memcpy192");
        ratio("cache-served 0x12000-byte read vs memcpy", "BM_CacheRead0x12000", "BM_Memcpy0x12000");
        ratio("whole title: byte source vs plain bd_read loop", "BM_TitleThroughByteSource", "BM_TitleThroughBdRead");
    }

private:
    void ratio(const char *what, const std::string &ours, const std::string &peer) const
    {
        auto a = perIteration.find(ours);
        auto b = perIteration.find(peer);
        if (a == perIteration.end() || b == perIteration.end()) {
            return;
        }
        std::cout << "  " << what << ": " << a->second / b->second << "x the time\n";
    }
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    disc();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
