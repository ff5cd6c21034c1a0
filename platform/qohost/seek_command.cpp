#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "contact_sheet.h"
#include "demuxer_session.h"
#include "pes_header.h"
#include "text_format.h"
#include "title_map.h"

namespace qohost {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Where the frames go: the -o folder, or a scratch folder for --thumbs.
class FrameFolder {
public:
    explicit FrameFolder(const Options &options)
    {
        if (options.output) {
            path_ = *options.output;
            std::error_code ec;
            fs::create_directories(path_, ec);
            if (!fs::is_directory(path_, ec)) {
                throw Failure(ExitCode::outputFailed, "cannot make the folder " + path_.string());
            }
        } else if (options.thumbs) {
            std::string pattern = (fs::temp_directory_path() / "qohost-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                throw Failure(ExitCode::outputFailed, "cannot make a scratch folder: " +
                                                          std::string(std::strerror(errno)));
            }
            path_ = pattern;
            scratch_ = true;
        }
    }
    ~FrameFolder()
    {
        if (scratch_) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    bool used() const { return !path_.empty(); }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
    bool scratch_ = false;
};

int32_t defaultStream(const DemuxerSession &session)
{
    const QO_FORMAT_FILE_INFO_S &info = session.info();
    if (info.u32ProgramNum == 0 || info.astProgramInfo[0].stVidStream.s32StreamIndex < 0) {
        throw Failure(ExitCode::usage, "programme 0 has no video: name a stream with --stream PID");
    }
    return info.astProgramInfo[0].stVidStream.s32StreamIndex;
}

fs::path writeFrame(const fs::path &dir, size_t index, int64_t askedMs, std::span<const uint8_t> bytes)
{
    char name[64];
    std::snprintf(name, sizeof name, "seek-%02zu-%lldms.m2ts", index, (long long)askedMs);
    fs::path file = dir / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        throw Failure(ExitCode::outputFailed, "cannot write " + file.string());
    }
    return file;
}

struct SeekRequest {
    size_t index = 0;
    int64_t askedMs = 0;
    int32_t stream = 0;
    QO_FORMAT_SEEK_FLAG_E flag = QO_FORMAT_AVSEEK_FLAG_NORMAL;
};

json describeFrame(const Frame &frame, int64_t gatheredAt, int64_t after, const std::optional<TitleMap> &map,
                   int64_t askedMs)
{
    const QO_FORMAT_FRAME_S &record = frame.record();
    // Everything from the first head on is kept, so the frame ends where reading stopped.
    int64_t startsAt = after - int64_t(record.u32Len);
    json described = {{"pid", record.s32StreamIndex},
                      {"length", record.u32Len},
                      {"keyFrame", record.bKeyFrame == QO_TRUE},
                      {"stampMs", record.s64Pts},
                      {"gatheredAt", gatheredAt},
                      {"startsAt", startsAt}};
    auto pes = firstPesStart(frame.bytes());
    if (!pes || !pes->pts) {
        return described;
    }
    described["pesPts"] = *pes->pts;
    if (auto ticks = map ? map->titleTicks(uint64_t(startsAt), *pes->pts) : std::nullopt) {
        int64_t titleMs = *ticks / 90; // ticks x 1000 / 90000
        described["pesTitleMs"] = titleMs;
        described["offsetMs"] = titleMs - askedMs;
    }
    return described;
}

// One time seek, its seek frame (written to folder when one is used) and the
// raw chunk after it.
json seekOnce(DemuxerSession &session, const std::optional<TitleMap> &map, const SeekRequest &request,
              const FrameFolder &folder, std::vector<SheetCell> &frameFiles)
{
    json row = {{"askedMs", request.askedMs}, {"asked", formatTimeMs(request.askedMs)}, {"stream", request.stream}};
    int32_t result = session.seekTime(request.stream, request.askedMs, request.flag);
    row["seekResult"] = result;
    if (result < 0) {
        return row;
    }
    int64_t gatheredAt = session.position();
    std::optional<Frame> frame = session.read();
    if (!frame) {
        row["frame"] = nullptr;
        return row;
    }
    row["frame"] = describeFrame(*frame, gatheredAt, session.position(), map, request.askedMs);
    if (folder.used()) {
        fs::path file = writeFrame(folder.path(), request.index, request.askedMs, frame->bytes());
        frameFiles.push_back({file, "asked " + formatTimeMs(request.askedMs)});
        row["file"] = file.string();
    }
    frame.reset();
    if (auto next = session.read()) {
        row["nextChunk"] = next->record().u32Len;
    } else {
        row["nextChunk"] = nullptr;
    }
    return row;
}

std::string cell(const json &value, const std::function<std::string(const json &)> &render)
{
    return value.is_null() ? "-" : render(value);
}

void printTable(const json &rows)
{
    std::printf("%-13s %-15s %9s  %-13s %-13s %8s  %12s %12s %10s\n", "asked", "pid", "bytes", "stamp",
                "PES PTS", "off ms", "gathered at", "starts at", "next chunk");
    for (const json &row : rows) {
        if (row["seekResult"].get<int>() < 0) {
            std::printf("%-13s time seek refused (%d)\n", row["asked"].get<std::string>().c_str(),
                        row["seekResult"].get<int>());
            continue;
        }
        if (row["frame"].is_null()) {
            std::printf("%-13s no seek frame: the title ended\n", row["asked"].get<std::string>().c_str());
            continue;
        }
        const json &frame = row["frame"];
        auto text = [](const json &v) { return std::to_string(v.get<int64_t>()); };
        auto time = [](const json &v) { return formatTimeMs(v.get<int64_t>()); };
        std::printf("%-13s %-15s %9u  %-13s %-13s %8s  %12lld %12lld %10s\n", row["asked"].get<std::string>().c_str(),
                    formatPid(frame["pid"].get<int64_t>()).c_str(), frame["length"].get<unsigned>(),
                    formatTimeMs(frame["stampMs"].get<int64_t>()).c_str(),
                    cell(frame.value("pesTitleMs", json()), time).c_str(),
                    cell(frame.value("offsetMs", json()), text).c_str(), frame["gatheredAt"].get<long long>(),
                    frame["startsAt"].get<long long>(), cell(row.value("nextChunk", json()), text).c_str());
    }
}

} // namespace

ExitCode runSeek(const Options &options, const qo::PluginLibrary &plugin)
{
    DemuxerSession session(plugin, options.locator);
    int32_t stream = options.streamPid ? *options.streamPid : defaultStream(session);
    std::optional<TitleMap> map;
    if (auto locator = parseLocator(options.locator)) {
        map = TitleMap::load(*locator);
    }
    FrameFolder folder(options);

    json rows = json::array();
    std::vector<SheetCell> frameFiles;
    bool allLanded = true;
    for (size_t i = 0; i < options.seekTimesMs.size(); ++i) {
        SeekRequest request{i, options.seekTimesMs[i], stream, options.seekFlag};
        json row = seekOnce(session, map, request, folder, frameFiles);
        allLanded = allLanded && row["seekResult"].get<int>() >= 0 && !row["frame"].is_null();
        rows.push_back(std::move(row));
    }
    if (options.json) {
        std::cout << rows.dump(2) << "\n";
    } else {
        printTable(rows);
    }
    std::cout.flush();
    std::vector<size_t> undecodable;
    if (options.thumbs && !frameFiles.empty()) {
        undecodable = writeContactSheet(frameFiles, *options.thumbs, folder.path()).undecodable;
        if (!options.json) {
            std::cout << "contact sheet " << *options.thumbs << "\n";
        }
    }
    if (!allLanded) {
        throw Failure(ExitCode::playbackFailed, "not every time seek gave a seek frame");
    }
    if (!undecodable.empty()) {
        throw Failure(ExitCode::decoderFailed, "ffmpeg decoded no picture from seek frame " +
                                                   std::to_string(undecodable.front()) + " (grey on the sheet)");
    }
    return ExitCode::ok;
}

} // namespace qohost
