// SPDX-License-Identifier: LGPL-2.1-or-later
// The bluray: byte source measured the way the host drives it: the plug-in
// loaded into a process that holds libbluray and the extension library.
//   - reads the cache serves (192 and 0x12000 bytes) beside a plain memcpy of
//     the same size;
//   - a whole generated title read in 0x12000-byte requests through the byte
//     source beside a plain bd_read loop on the same disc;
//   - the same title as raw chunks through the demuxer (fmt_read/fmt_free),
//     beside the byte source alone and the plain bd_read loop;
//   - time seeks, each with the seek frame that the next read gathers,
//     beside libbluray's own bd_seek_time and 192-byte reads of the same frame;
//   - the check every unit of an encrypted disc passes (its 32 sync bytes)
//     beside a copy of the unit, and, where Debian's libaacs is installed,
//     the same title encrypted as real AACS discs are, through the byte
//     source (decrypted and checked) beside a plain bd_read loop (decrypted).
// Every contender runs in the same process; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <libbluray/bluray.h>

#include "aacs_disc.h"
#include "filelayer/unit_check.h"
#include "loaded_plugin.h"
#include "bench_discs.h"

namespace {

constexpr int kChunk = 0x12000;

using bench::plugin;

const std::filesystem::path &disc()
{
    return bench::longTitleDisc();
}

// The same title encrypted for Debian's libaacs, its unit key in a
// configuration home of the benchmark's own, made once; empty where libaacs
// is not installed.
const std::filesystem::path &encryptedDisc()
{
    static const std::filesystem::path dir = []() -> std::filesystem::path {
        if (!qo_aacs::libaacsInstalled()) {
            return {};
        }
        const std::filesystem::path base = std::filesystem::path(QO_BINARY_DIR) / "bench";
        const std::filesystem::path d = base / "bytesource-disc-aacs";
        static qo_aacs::LibaacsHome home(base / "bytesource-aacs-home");
        std::filesystem::remove_all(d);
        std::filesystem::copy(disc(), d, std::filesystem::copy_options::recursive);
        qo_aacs::EncryptedDisc encrypted = qo_aacs::encryptForLibaacs(d);
        home.writeKeyDb(encrypted.discId, encrypted.unitKeys);
        return d;
    }();
    return dir;
}

std::string locator(const std::filesystem::path &of = disc())
{
    return "bluray:" + of.string() + "?playlist=1";
}

QO_HANDLE openByteSource(const std::filesystem::path &of = disc())
{
    QO_HANDLE h = 0;
    if (plugin().protocol().url_open(locator(of).c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h) != 0) {
        std::cerr << "bytesource_bench: cannot open " << locator(of) << "\n";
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

void BM_CacheRead192(benchmark::State &state)
{
    cacheRead(state, bdmv::kSourcePacketSize);
}
void BM_Memcpy192(benchmark::State &state)
{
    memcpyPeer(state, bdmv::kSourcePacketSize);
}
void BM_CacheRead0x12000(benchmark::State &state)
{
    cacheRead(state, kChunk);
}
void BM_Memcpy0x12000(benchmark::State &state)
{
    memcpyPeer(state, kChunk);
}

void titleThroughByteSource(benchmark::State &state, const std::filesystem::path &of)
{
    const auto &p = plugin().protocol();
    std::vector<uint8_t> buf(kChunk);
    int64_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QO_HANDLE h = openByteSource(of);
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

void titleThroughBdRead(benchmark::State &state, const std::filesystem::path &of)
{
    std::vector<uint8_t> buf(kChunk);
    int64_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BLURAY *bd = bd_open(of.c_str(), nullptr);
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

void BM_TitleThroughByteSource(benchmark::State &state)
{
    titleThroughByteSource(state, disc());
}
void BM_TitleThroughBdRead(benchmark::State &state)
{
    titleThroughBdRead(state, disc());
}
void BM_EncryptedTitleThroughByteSource(benchmark::State &state)
{
    titleThroughByteSource(state, encryptedDisc());
}
void BM_EncryptedTitleThroughBdRead(benchmark::State &state)
{
    titleThroughBdRead(state, encryptedDisc());
}

// One unit's check, beside the copy every unit costs on its way anyway.
void BM_UnitCheck(benchmark::State &state)
{
    std::vector<uint8_t> unit(GUARD_UNIT_BYTES);
    for (size_t at = 4; at < unit.size(); at += 192) {
        unit[at] = 0x47;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(unit.data());
        benchmark::DoNotOptimize(guardUnitDecrypted(unit.data()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * GUARD_UNIT_BYTES);
}
void BM_UnitCopy(benchmark::State &state)
{
    std::vector<uint8_t> unit(GUARD_UNIT_BYTES, 0x47), copy(GUARD_UNIT_BYTES);
    for (auto _ : state) {
        std::memcpy(copy.data(), unit.data(), unit.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * GUARD_UNIT_BYTES);
}

// A demuxer that found its streams, as the host holds it between reads.
QO_HANDLE openDemuxer()
{
    const auto &d = plugin().demuxer();
    QO_HANDLE h = 0;
    if (d.fmt_open(locator().c_str(), &plugin().format().stProtocolFun, &h) != 0 ||
        d.fmt_find_stream(h, nullptr) != 0) {
        std::cerr << "bytesource_bench: the demuxer cannot open " << locator() << "\n";
        std::exit(1);
    }
    return h;
}

void BM_TitleThroughDemuxer(benchmark::State &state)
{
    const auto &d = plugin().demuxer();
    int64_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QO_HANDLE h = openDemuxer();
        state.ResumeTiming();
        QO_FORMAT_FRAME_S frame{};
        while (d.fmt_read(h, &frame) == 0) {
            total += frame.u32Len;
            d.fmt_free(h, &frame);
        }
        state.PauseTiming();
        d.fmt_close(h);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(total);
}

// Targets spread over the title, the same sequence for both contenders.
constexpr int64_t kSeekTargetsMs[] = {7000, 151000, 42000, 188000, 99000, 12500, 171000, 63000, 120500, 30000};

void BM_TimeSeekWithFrame(benchmark::State &state)
{
    const auto &d = plugin().demuxer();
    QO_HANDLE h = openDemuxer();
    QO_FORMAT_FILE_INFO_S info{};
    d.fmt_getinfo(h, &info);
    const QO_S32 video = info.astProgramInfo[0].stVidStream.s32StreamIndex;
    size_t next = 0;
    for (auto _ : state) {
        int64_t ms = kSeekTargetsMs[next++ % std::size(kSeekTargetsMs)];
        d.fmt_seek_pts(h, video, ms, QO_FORMAT_AVSEEK_FLAG_BACKWARD);
        QO_FORMAT_FRAME_S frame{};
        if (d.fmt_read(h, &frame) == 0) {
            benchmark::DoNotOptimize(frame.u32Len);
            d.fmt_free(h, &frame);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    d.fmt_close(h);
}

// The peer gathers the same frame straight from libbluray: from the landing
// point, 192-byte reads up to and including the video's second PES start.
void BM_TimeSeekBdSeekTime(benchmark::State &state)
{
    BLURAY *bd = bd_open(disc().c_str(), nullptr);
    bd_get_titles(bd, TITLES_RELEVANT, 180);
    bd_select_playlist(bd, 1);
    constexpr unsigned kVideoPid = 0x1011;
    std::vector<uint8_t> frame(1048576);
    size_t next = 0;
    for (auto _ : state) {
        int64_t ms = kSeekTargetsMs[next++ % std::size(kSeekTargetsMs)];
        bd_seek_time(bd, static_cast<uint64_t>(ms) * bdmv::kTicksPerMs);
        int heads = 0;
        for (size_t at = 0; heads < 2 && at + bdmv::kSourcePacketSize <= frame.size(); at += bdmv::kSourcePacketSize) {
            uint8_t *packet = frame.data() + at;
            if (bd_read(bd, packet, bdmv::kSourcePacketSize) != int(bdmv::kSourcePacketSize)) {
                break;
            }
            unsigned pid = ((packet[5] & 0x1Fu) << 8) | packet[6];
            heads += pid == kVideoPid && (packet[5] & 0xE0) != 0;
        }
        benchmark::DoNotOptimize(heads);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    bd_close(bd);
}

BENCHMARK(BM_CacheRead192);
BENCHMARK(BM_Memcpy192);
BENCHMARK(BM_CacheRead0x12000);
BENCHMARK(BM_Memcpy0x12000);
BENCHMARK(BM_TitleThroughByteSource)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TitleThroughBdRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TitleThroughDemuxer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TimeSeekWithFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimeSeekBdSeekTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnitCheck);
BENCHMARK(BM_UnitCopy);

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
        ratio("whole title: demuxer raw chunks vs byte source alone", "BM_TitleThroughDemuxer",
              "BM_TitleThroughByteSource");
        ratio("whole title: demuxer raw chunks vs plain bd_read loop", "BM_TitleThroughDemuxer",
              "BM_TitleThroughBdRead");
        ratio("time seek + seek frame vs bd_seek_time + the frame read from libbluray", "BM_TimeSeekWithFrame",
              "BM_TimeSeekBdSeekTime");
        ratio("an encrypted unit's check vs copying the unit", "BM_UnitCheck", "BM_UnitCopy");
        ratio("AACS title: byte source (decrypted, every unit checked) vs plain bd_read loop (decrypted)",
              "BM_EncryptedTitleThroughByteSource", "BM_EncryptedTitleThroughBdRead");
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
    if (!encryptedDisc().empty()) {
        benchmark::RegisterBenchmark("BM_EncryptedTitleThroughByteSource", BM_EncryptedTitleThroughByteSource)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark("BM_EncryptedTitleThroughBdRead", BM_EncryptedTitleThroughBdRead)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
