/*
 * Runs a list of time seeks through one demuxer session and reports where each landed, as a table
 * or as JSON. For each time, seekOnce fills a JSON row, seekProblem judges it, and the frame's
 * bytes go to a file when a folder is in use. Those files feed the contact sheet, so the folder
 * object has to outlive that step, and a scratch folder disappears with it. Problems with single
 * seeks are warned about without stopping the run, and the first one decides the exit code.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "contact_sheet.h"
#include "demuxer_session.h"
#include "pes_header.h"
#include "text_format.h"
#include "seek_steps.h"
#include "output_streams.h"
#include "title_map.h"

namespace qohost {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Where the frames go: the -o folder, or a scratch folder for --thumbs.
class FrameFolder {
public:
    // An output folder takes precedence over a scratch one, so with both options the frames are
    // kept and the sheet is built from them. With neither, path_ stays empty and used() is false.
    explicit FrameFolder(const Options &options)
    {
        if (options.output) {
            path_ = *options.output;
            std::error_code ec;
            fs::create_directories(path_, ec);
            // The decision rests on whether a folder is there afterwards, and ec only supplies the
            // reason. An existing folder is therefore accepted.
            if (std::error_code check; !fs::is_directory(path_, check)) {
                std::string reason = ec ? ec.message() : "not a folder";
                throw Failure(ExitCode::outputFailed, "cannot make the folder " + path_.string() + ": " + reason);
            }
        } else if (options.thumbs) {
            std::string pattern = (fs::temp_directory_path() / "qohost-XXXXXX").string();
            // mkdtemp replaces the six X's inside the string itself, so pattern holds the real
            // folder name only after this call.
            if (mkdtemp(pattern.data()) == nullptr) {
                throw Failure(ExitCode::outputFailed,
                              "cannot make a scratch folder: " + std::string(std::strerror(errno)));
            }
            path_ = pattern;
            scratch_ = true;
        }
    }
    ~FrameFolder()
    {
        // Only a folder made here is removed, never the user's. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        if (scratch_) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    bool used() const { return !path_.empty(); }
    bool kept() const { return used() && !scratch_; } // files that outlive qohost
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
    bool scratch_ = false;
};

int32_t defaultStream(const DemuxerSession &session)
{
    const QO_FORMAT_FILE_INFO_S &info = session.info();
    // A negative stream index stands for a programme without video. The count is tested first so
    // that entry 0 is not read when there are no programmes.
    if (info.u32ProgramNum == 0 || info.astProgramInfo[0].stVidStream.s32StreamIndex < 0) {
        throw Failure(ExitCode::usage, "programme 0 has no video: name a stream with --stream PID");
    }
    return info.astProgramInfo[0].stVidStream.s32StreamIndex;
}

// Gathers the video, audio and subtitle indexes of the programmes. The counts come from the
// plug-in, so each is capped (5 programmes, 32 streams of a kind) before it is used as an array
// bound.
std::set<int32_t> cataloguePids(const QO_FORMAT_FILE_INFO_S &info)
{
    std::set<int32_t> pids;
    for (uint32_t p = 0; p < std::min<uint32_t>(info.u32ProgramNum, 5); ++p) {
        const QO_FORMAT_PROGRAM_INFO_S &programme = info.astProgramInfo[p];
        pids.insert(programme.stVidStream.s32StreamIndex);
        for (uint32_t a = 0; a < std::min<uint32_t>(programme.u32AudStreamNum, 32); ++a) {
            pids.insert(programme.astAudStream[a].s32StreamIndex);
        }
        for (uint32_t t = 0; t < std::min<uint32_t>(programme.u32SubTitleNum, 32); ++t) {
            pids.insert(programme.astSubTitle[t].s32StreamIndex);
        }
    }
    // A missing stream can leave -1 in the set, which must not pass for a listed PID.
    pids.erase(-1);
    return pids;
}

fs::path writeFrame(const fs::path &dir, size_t index, int64_t askedMs, std::span<const uint8_t> bytes)
{
    char name[64];
    // The index keeps two seeks to the same time apart: the first seek, to 65000 ms, gives
    // seek-00-65000ms.m2ts.
    std::snprintf(name, sizeof name, "seek-%02zu-%lldms.m2ts", index, (long long)askedMs);
    fs::path file = dir / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // Closing before the test flushes the buffer, so this one check covers a failed open, write or
    // flush.
    out.close();
    if (!out) {
        throw Failure(ExitCode::outputFailed, "cannot write " + file.string() + ": " + std::strerror(errno));
    }
    return file;
}

// render runs only on a value that is present, because json's get<> throws when asked for a number
// from null.
std::string cell(const json &value, const std::function<std::string(const json &)> &render)
{
    return value.is_null() ? "-" : render(value);
}

std::string seekTable(const json &rows)
{
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-13s %-15s %9s  %-13s %-13s %8s  %12s %12s %10s\n", "asked", "pid", "bytes",
                  "stamp", "PES PTS", "off ms", "gathered at", "starts at", "next chunk");
    out += line;
    for (const json &row : rows) {
        // The refused case comes first: such a row has a null frame too and would otherwise be
        // reported as the title's end.
        if (row["seekResult"].get<int>() < 0) {
            std::snprintf(line, sizeof line, "%-13s time seek refused (%d)\n", row["asked"].get<std::string>().c_str(),
                          row["seekResult"].get<int>());
            out += line;
            continue;
        }
        if (row["frame"].is_null()) {
            std::snprintf(line, sizeof line, "%-13s no seek frame: the title ended\n",
                          row["asked"].get<std::string>().c_str());
            out += line;
            continue;
        }
        const json &frame = row["frame"];
        auto text = [](const json &v) { return std::to_string(v.get<int64_t>()); };
        auto time = [](const json &v) { return formatTimeMs(v.get<int64_t>()); };
        std::snprintf(line, sizeof line, "%-13s %-15s %9u  %-13s %-13s %8s  %12lld %12lld %10s\n",
                      row["asked"].get<std::string>().c_str(), formatPid(frame["pid"].get<int64_t>()).c_str(),
                      frame["length"].get<unsigned>(), formatTimeMs(frame["stampMs"].get<int64_t>()).c_str(),
                      cell(frame["pesTitleMs"], time).c_str(), cell(frame["offsetMs"], text).c_str(),
                      frame["gatheredAt"].get<long long>(), frame["startsAt"].get<long long>(),
                      cell(row["nextChunk"], text).c_str());
        out += line;
    }
    return out;
}

const char *flagName(QO_FORMAT_SEEK_FLAG_E flag)
{
    switch (flag) {
    case QO_FORMAT_AVSEEK_FLAG_NORMAL:
        return "normal";
    case QO_FORMAT_AVSEEK_FLAG_BACKWARD:
        return "backward";
    case QO_FORMAT_AVSEEK_FLAG_BYTE:
        return "byte";
    case QO_FORMAT_AVSEEK_FLAG_ANY:
        return "any";
    default:
        return "other";
    }
}

} // namespace

// Opens the session first, because the default stream, the catalogue check and the duration all
// come from its info.
ExitCode runSeek(const Options &options, const qo::PluginLibrary &plugin)
{
    DemuxerSession session(plugin, options.locator);
    warnAboutLibraryOrder();
    int32_t stream = options.streamPid ? *options.streamPid : defaultStream(session);
    std::optional<ExitCode> verdict;
    // Every problem is warned about, but only the first sets the code: a seek past the end
    // followed by one without a frame still ends with pastTitleEnd.
    auto problem = [&](ExitCode code, const std::string &message) {
        warn(message);
        verdict = verdict.value_or(code);
    };
    if (options.streamPid && !cataloguePids(session.info()).count(stream)) {
        problem(ExitCode::notInCatalogue, "PID " + formatPid(stream) + " is not in the catalogue");
    }
    // Without a map the seeks still run, but their title time, offset and landing label stay null.
    std::optional<TitleMap> map;
    if (auto locator = parseLocator(options.locator)) {
        map = TitleMap::load(*locator);
    }
    FrameFolder folder(options);
    int64_t durationMs = session.info().s64Duration;

    json rows = json::array();
    std::vector<SheetCell> cells;
    // Holds the current frame's bytes, and the span below points into it. The next seekOnce
    // overwrites them, so each frame must be written out within its own turn of the loop.
    std::vector<uint8_t> kept;
    for (size_t i = 0; i < options.seekTimesMs.size(); ++i) {
        SeekRequest request{i, options.seekTimesMs[i], stream, options.seekFlag};
        std::span<const uint8_t> bytes;
        json row = seekOnce(session, map, request, &bytes, kept);
        if (auto found = seekProblem(row, durationMs)) {
            problem(found->first, found->second);
        }
        if (folder.used() && !row["frame"].is_null()) {
            fs::path file = writeFrame(folder.path(), request.index, request.askedMs, bytes);
            std::vector<std::string> labels{"asked " + formatTimeMs(request.askedMs)};
            if (!row["landing"].is_null()) {
                labels.push_back(row["landing"].get<std::string>());
            }
            cells.push_back({file, labels});
            // A scratch file is gone when qohost ends, so its path is left out of the row.
            if (folder.kept()) {
                row["file"] = file.string();
            }
        }
        rows.push_back(std::move(row));
    }
    std::vector<size_t> undecodable;
    if (options.thumbs && !cells.empty()) {
        undecodable = writeContactSheet(cells, *options.thumbs, folder.path()).undecodable;
    }
    if (options.json) {
        json result = {{"locator", options.locator},
                       {"stream", stream},
                       {"flag", flagName(options.seekFlag)},
                       {"durationMs", durationMs},
                       {"seeks", rows},
                       {"contactSheet", options.thumbs && !cells.empty() ? json(*options.thumbs) : json(nullptr)}};
        printResult(result.dump(2) + "\n");
    } else {
        printResult(seekTable(rows));
        if (options.thumbs && !cells.empty()) {
            printResult("contact sheet " + *options.thumbs + "\n");
        }
    }
    // Handled after the results are printed, so they are not lost to the exception. An earlier
    // problem keeps its exit code, and this one is then only a warning.
    if (!undecodable.empty()) {
        std::string message =
            "ffmpeg decoded no picture from seek frame " + std::to_string(undecodable.front()) + " (its tile says so)";
        if (!verdict) {
            throw Failure(ExitCode::decoderFailed, message);
        }
        warn(message);
    }
    return verdict.value_or(ExitCode::ok);
}

} // namespace qohost
