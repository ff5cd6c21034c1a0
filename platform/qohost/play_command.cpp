// SPDX-License-Identifier: LGPL-2.1-or-later
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "demuxer_session.h"
#include "disc_diagnosis.h"
#include "output_streams.h"
#include "progress.h"
#include "text_format.h"

namespace qohost {

namespace {

// Plays a title from start to end, passing each chunk from the session to a ChunkSink and counting
// it in Progress. After the loop the sink is closed, a summary is printed as JSON or text, and the
// byte count is compared with the title's size to choose the exit code. Standard output may be
// carrying the stream itself, so the summary must not mix with it.
bool toStandardOutput(const Options &options)
{
    return options.output && *options.output == "-";
}

// Where the chunks go: a file, standard output, or nowhere (-1).
class ChunkSink {
public:
    explicit ChunkSink(const Options &options) : path_(options.output.value_or(""))
    {
        if (!options.output) {
            return;
        }
        if (toStandardOutput(options)) {
            fd_ = resultDescriptor();
            return;
        }
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // Only a file opened here is closed here; the descriptor of standard output belongs to
        // output_streams.
        owned_ = fd_ >= 0;
        if (fd_ < 0) {
            throw Failure(ExitCode::outputFailed, "cannot write " + path_ + ": " + std::strerror(errno));
        }
    }
    // Covers the case where an exception leaves runPlay before close(); an error from closing is
    // ignored, since a destructor should not throw.
    ~ChunkSink()
    {
        if (owned_) {
            ::close(fd_);
        }
    }
    ChunkSink(const ChunkSink &) = delete;
    ChunkSink &operator=(const ChunkSink &) = delete;

    // One write call per chunk, as long as the descriptor takes it whole.
    void write(std::span<const uint8_t> bytes)
    {
        if (fd_ < 0) {
            return;
        }
        if (int error = writeAll(fd_, bytes.data(), bytes.size()); error != 0) {
            fail(error);
        }
    }
    void close()
    {
        if (owned_) {
            // Cleared before closing, so that the destructor does not close the descriptor a
            // second time when fail() throws.
            owned_ = false;
            if (::close(fd_) != 0) {
                fail(errno);
            }
        }
    }

private:
    [[noreturn]] void fail(int error)
    {
        if (error == EPIPE) {
            throw PipeClosed();
        }
        throw Failure(ExitCode::outputFailed, "cannot write " + path_ + ": " + std::strerror(error));
    }

    std::string path_;
    int fd_ = -1;
    bool owned_ = false;
};

std::string summaryLine(uint64_t bytes, uint64_t chunks, uint64_t titleSize, double seconds, const Options &options)
{
    double rate = seconds > 0 ? double(bytes) / seconds / 1e6 : 0.0;
    // A size of zero would divide by zero, so it reports 0%. 750 of 1000 bytes gives 75.0%.
    double percent = titleSize > 0 ? 100.0 * double(bytes) / double(titleSize) : 0.0;
    char line[256];
    std::snprintf(
        line, sizeof line, "played %llu bytes in %llu chunks (%.1f%% of the title's %llu) in %.3f s, %.1f MB/s",
        (unsigned long long)bytes, (unsigned long long)chunks, percent, (unsigned long long)titleSize, seconds, rate);
    // Joined outside the fixed buffer, so a long path is not cut off.
    std::string where = !options.output             ? ", discarded"
                        : toStandardOutput(options) ? ", to standard output"
                                                    : ", to " + *options.output;
    return line + where + "\n";
}

} // namespace

ExitCode runPlay(const Options &options, const qo::PluginLibrary &plugin)
{
    DemuxerSession session(plugin, options.locator);
    // Created after the session: if opening the title throws, an existing output file has not yet
    // been truncated.
    ChunkSink sink(options);
    uint64_t titleSize = uint64_t(session.info().s64FileSize);
    Progress progress(titleSize, isatty(STDERR_FILENO) != 0);
    uint64_t chunks = 0;

    while (auto frame = session.read()) {
        sink.write(frame->bytes());
        ++chunks;
        progress.advance(frame->bytes().size());
    }
    // Closed explicitly, before any summary, because a file system may report a failed write only
    // at close, and that has to become an outputFailed error.
    sink.close();
    progress.finish();

    uint64_t bytes = progress.bytes();
    double seconds = progress.seconds();
    // The read loop ends in the same way at the true end and at an early stop, so only the byte
    // count tells them apart.
    bool cutShort = bytes < titleSize;
    if (options.json) {
        nlohmann::json summary = {{"bytes", bytes},
                                  {"chunks", chunks},
                                  {"titleSize", titleSize},
                                  {"complete", !cutShort},
                                  {"seconds", seconds},
                                  {"mbPerSecond", seconds > 0 ? double(bytes) / seconds / 1e6 : 0.0},
                                  {"output", options.output ? nlohmann::json(*options.output) : nullptr}};
        // Standard output may carry the stream itself.
        if (toStandardOutput(options)) {
            std::fprintf(stderr, "%s\n", summary.dump(2).c_str());
        } else {
            printResult(summary.dump(2) + "\n");
        }
    } else {
        // The text summary goes to standard error whatever the output is; only JSON counts as a
        // result.
        std::fputs(summaryLine(bytes, chunks, titleSize, seconds, options).c_str(), stderr);
    }
    if (cutShort) {
        std::string cause;
        // The cause is looked up only once the title is known to be short. If no unreadable clip
        // is found, the warning goes out without one and the exit code is the same.
        if (auto locator = parseLocator(options.locator)) {
            if (auto clip = unreadableClip(*locator)) {
                cause = ": " + *clip;
            }
        }
        warn("the title ended after " + std::to_string(bytes) + " of its " + std::to_string(titleSize) + " bytes" +
             cause);
        return ExitCode::titleCutShort;
    }
    return ExitCode::ok;
}

} // namespace qohost
