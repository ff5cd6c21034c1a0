#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "demuxer_session.h"
#include "progress.h"
#include "text_format.h"

namespace qohost {

namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using OutputFile = std::unique_ptr<std::FILE, FileCloser>;

OutputFile openOutput(const std::optional<std::string> &path)
{
    if (!path) {
        return nullptr;
    }
    OutputFile file(std::fopen(path->c_str(), "wb"));
    if (!file) {
        throw Failure(ExitCode::outputFailed, "cannot write " + *path + ": " + std::strerror(errno));
    }
    return file;
}

void closeOutput(OutputFile file, const std::string &path)
{
    if (std::fclose(file.release()) != 0) {
        throw Failure(ExitCode::outputFailed, "cannot write " + path + ": " + std::strerror(errno));
    }
}

} // namespace

ExitCode runPlay(const Options &options, const qo::PluginLibrary &plugin)
{
    DemuxerSession session(plugin, options.locator);
    OutputFile output = openOutput(options.output);
    uint64_t titleSize = uint64_t(session.info().s64FileSize);
    Progress progress(titleSize, isatty(STDERR_FILENO) != 0 && !options.json);
    uint64_t chunks = 0;

    while (auto frame = session.read()) {
        auto bytes = frame->bytes();
        if (output && std::fwrite(bytes.data(), 1, bytes.size(), output.get()) != bytes.size()) {
            progress.finish();
            throw Failure(ExitCode::outputFailed, "cannot write " + *options.output + ": " + std::strerror(errno));
        }
        ++chunks;
        progress.advance(bytes.size());
    }
    if (output) {
        closeOutput(std::move(output), *options.output);
    }
    progress.finish();

    double seconds = progress.seconds();
    double rate = seconds > 0 ? double(progress.bytes()) / seconds / 1e6 : 0.0;
    double percent = titleSize > 0 ? 100.0 * double(progress.bytes()) / double(titleSize) : 0.0;
    if (options.json) {
        nlohmann::json summary = {{"bytes", progress.bytes()},   {"chunks", chunks},
                                  {"titleSize", titleSize},      {"seconds", seconds},
                                  {"mbPerSecond", rate},
                                  {"output", options.output ? nlohmann::json(*options.output) : nullptr}};
        std::cout << summary.dump(2) << "\n";
    } else {
        char line[256];
        std::snprintf(line, sizeof line, "played %llu bytes in %llu chunks (%.1f%% of the title's %llu) in %.3f s, %.1f MB/s",
                      (unsigned long long)progress.bytes(), (unsigned long long)chunks, percent,
                      (unsigned long long)titleSize, seconds, rate);
        std::cout << line << (options.output ? ", to " + *options.output : std::string(", discarded")) << "\n";
    }
    return ExitCode::ok;
}

} // namespace qohost
