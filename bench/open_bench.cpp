// SPDX-License-Identifier: LGPL-2.1-or-later
// What the file layer costs: the byte source's open (the disc through the
// plug-in's checked file layer, title selection, first 1 MiB) on a disc with
// 500 playlists, beside the same steps done with libbluray alone, which
// reads the files itself unchecked (bd_open, bd_get_titles, the title
// information of every listed title, bd_select_playlist, bd_seek_time, one
// 1 MiB bd_read, bd_close). The plug-in's side checks each of the 500
// playlists and the clip information before libbluray parses them from the
// checked copy; the ratio's excess over 1 is the layer's share of an open
// (below 0 when serving the checked copies from memory saves more than the
// checks cost). The same disc encrypted for our stand-ins of libaacs and
// libbdplus shows what decryption adds: libbluray alone opens the path and
// runs the decryption libraries once; the plug-in opens an inner handle on
// the path for that, beside its checked one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libbluray/bluray.h>
#include <libbluray/log_control.h>

#include "encrypted_disc.h"
#include "loaded_plugin.h"
#include "bench_discs.h"

namespace {

constexpr int kPlaylists = bench::kManyPlaylists;
constexpr int kFirstFill = 1 << 20;

using bench::plugin;

const std::string &disc()
{
    static const std::string dir = bench::manyPlaylistsDisc().string();
    return dir;
}

// The same disc with AACS and BD+ for the stand-ins.
const std::string &encryptedDisc()
{
    static const std::string dir = [] {
        std::filesystem::path d = std::filesystem::path(QO_BINARY_DIR) / "bench" / "open-500-playlists-encrypted";
        std::filesystem::remove_all(d);
        qo_decrypt::encryptedCopy(disc(), d, qo_decrypt::Protection{.needsDrive = true, .bdplus = true});
        return d.string();
    }();
    return dir;
}

void BM_OpenThroughPlugin(benchmark::State &state, const std::string &(*which)())
{
    const QO_FORMAT_PROTOCOL_FUN_S &p = plugin().protocol();
    std::string locator = "bluray:" + which() + "?";
    for (auto _ : state) {
        QO_HANDLE h = 0;
        if (p.url_open(locator.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h) != 0) {
            state.SkipWithError("the plug-in refused the disc");
            break;
        }
        p.url_close(h);
    }
}

void BM_OpenWithLibblurayAlone(benchmark::State &state, const std::string &(*which)())
{
    static std::vector<unsigned char> buffer(kFirstFill);
    for (auto _ : state) {
        BLURAY *bd = bd_open(which().c_str(), nullptr);
        if (bd == nullptr) {
            state.SkipWithError("libbluray refused the disc");
            break;
        }
        uint32_t titles = bd_get_titles(bd, TITLES_FILTER_DUP_TITLE | TITLES_FILTER_DUP_CLIP, 180);
        uint64_t best = 0;
        uint32_t playlist = 0;
        for (uint32_t t = 0; t < titles; ++t) {
            if (BLURAY_TITLE_INFO *info = bd_get_title_info(bd, t, 0)) {
                if (info->duration > best) {
                    best = info->duration;
                    playlist = info->playlist;
                }
                bd_free_title_info(info);
            }
        }
        bd_select_playlist(bd, playlist);
        bd_seek_time(bd, 0);
        benchmark::DoNotOptimize(bd_read(bd, buffer.data(), kFirstFill));
        bd_close(bd);
    }
}

BENCHMARK_CAPTURE(BM_OpenThroughPlugin, plain, disc)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_OpenWithLibblurayAlone, plain, disc)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_OpenThroughPlugin, encrypted, encryptedDisc)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_OpenWithLibblurayAlone, encrypted, encryptedDisc)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    void printRatio() const
    {
        std::cout << "\nratios (same run), " << kPlaylists << " playlists:\n";
        for (const char *disc : {"plain", "encrypted"}) {
            auto ours = perIteration.find(std::string("BM_OpenThroughPlugin/") + disc);
            auto peer = perIteration.find(std::string("BM_OpenWithLibblurayAlone/") + disc);
            if (ours == perIteration.end() || peer == perIteration.end()) {
                continue;
            }
            double ratio = ours->second / peer->second;
            std::cout << "  " << disc << " disc, open through the plug-in's file layer vs libbluray alone: " << ratio
                      << "x the time (the layer's share: " << (ratio - 1) * 100 << " %)\n";
        }
    }

private:
    std::map<std::string, double> perIteration;
};

// The stand-ins stay loadable for the whole run.
std::unique_ptr<qo_decrypt::StandinEnvironment> standins;

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    disc();
    standins = std::make_unique<qo_decrypt::StandinEnvironment>("/dev/null"); // no record of the calls here
    encryptedDisc();
    bd_set_debug_mask(0);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
