#include "catalogue.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>

#include "codec_names.h"
#include "text_format.h"

namespace qohost {

namespace {

using nlohmann::json;

// Text members are fixed arrays; never read past them.
template <size_t N> std::string fixedText(const QO_CHAR (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

json videoJson(const QO_FORMAT_VID_INFO_S &video)
{
    if (video.s32StreamIndex < 0) {
        return nullptr;
    }
    std::string fps = formatFps(video.u16FpsInteger, video.u16FpsDecimal);
    return {{"pid", video.s32StreamIndex},
            {"codec", videoCodecName(video.u32Format)},
            {"codecId", video.u32Format},
            {"width", video.u16Width},
            {"height", video.u16Height},
            {"fps", fps},
            {"fpsInteger", video.u16FpsInteger},
            {"fpsDecimal", video.u16FpsDecimal},
            {"extradataSize", video.u32ExtradataSize}};
}

json audioJson(const QO_FORMAT_PROGRAM_INFO_S &programme)
{
    json list = json::array();
    uint32_t count = std::min<uint32_t>(programme.u32AudStreamNum, 32);
    for (uint32_t i = 0; i < count; ++i) {
        const QO_FORMAT_AUD_INFO_S &audio = programme.astAudStream[i];
        json entry = {{"pid", audio.s32StreamIndex},
                      {"codec", audioCodecName(audio.u32Format)},
                      {"codecId", audio.u32Format},
                      {"sampleRate", audio.u32SampleRate},
                      {"channels", audio.u16Channels},
                      {"language", fixedText(audio.aszAudLang)},
                      {"subStream", audio.s32SubStreamID}};
        // The AC-3 core of a TrueHD stream is the entry its subStream names.
        for (uint32_t j = 0; j < count; ++j) {
            if (j != i && programme.astAudStream[j].s32SubStreamID == audio.s32StreamIndex) {
                entry["coreOf"] = programme.astAudStream[j].s32StreamIndex;
            }
        }
        list.push_back(std::move(entry));
    }
    return list;
}

json subtitleJson(const QO_FORMAT_PROGRAM_INFO_S &programme)
{
    json list = json::array();
    uint32_t count = std::min<uint32_t>(programme.u32SubTitleNum, 32);
    for (uint32_t i = 0; i < count; ++i) {
        const QO_FORMAT_SUBTITLE_INFO_S &subtitle = programme.astSubTitle[i];
        list.push_back({{"pid", subtitle.s32StreamIndex},
                        {"kind", subtitleKindName(subtitle.eSubtitileType)},
                        {"kindId", subtitle.eSubtitileType},
                        {"language", fixedText(subtitle.aszSubTitleName)}});
    }
    return list;
}

std::string row(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string row(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void videoRows(std::ostringstream &out, const json &video)
{
    if (video.is_null()) {
        out << "    video     none\n";
        return;
    }
    unsigned width = video["width"], height = video["height"];
    // 0 x 0: the clip's video format code names no Blu-ray picture size.
    std::string size = width == 0 && height == 0 ? "size not coded" : row("%ux%u", width, height);
    out << row("    video     %-15s %-13s %s, %s fps\n", formatPid(video["pid"]).c_str(),
               video["codec"].get<std::string>().c_str(), size.c_str(), video["fps"].get<std::string>().c_str());
}

void audioRows(std::ostringstream &out, const json &list)
{
    for (const json &audio : list) {
        std::string link;
        if (audio["subStream"].get<int64_t>() >= 0) {
            link = ", AC-3 core " + formatPid(audio["subStream"]);
        }
        if (audio.contains("coreOf")) {
            link = ", core of " + formatPid(audio["coreOf"]);
        }
        std::string language = audio["language"];
        out << row("    audio     %-15s %-13s %u Hz, %u ch, %s%s\n", formatPid(audio["pid"]).c_str(),
                   audio["codec"].get<std::string>().c_str(), audio["sampleRate"].get<unsigned>(),
                   audio["channels"].get<unsigned>(), language.empty() ? "-" : language.c_str(), link.c_str());
    }
}

void subtitleRows(std::ostringstream &out, const json &list)
{
    for (const json &subtitle : list) {
        std::string language = subtitle["language"];
        out << row("    subtitle  %-15s %-13s %s\n", formatPid(subtitle["pid"]).c_str(),
                   subtitle["kind"].get<std::string>().c_str(), language.empty() ? "-" : language.c_str());
    }
}

} // namespace

json catalogueJson(const QO_FORMAT_FILE_INFO_S &info, const std::string &locator, std::optional<uint32_t> playlist)
{
    json programmes = json::array();
    uint32_t count = std::min<uint32_t>(info.u32ProgramNum, 5);
    for (uint32_t i = 0; i < count; ++i) {
        const QO_FORMAT_PROGRAM_INFO_S &programme = info.astProgramInfo[i];
        programmes.push_back({{"video", videoJson(programme.stVidStream)},
                              {"audio", audioJson(programme)},
                              {"subtitles", subtitleJson(programme)}});
    }
    return {{"locator", locator},
            {"playlist", playlist ? json(*playlist) : json(nullptr)},
            {"streamType", info.eStreamType == QO_FORMAT_STREAM_TS ? "TS" : std::to_string(info.eStreamType)},
            {"size", info.s64FileSize},
            {"durationMs", info.s64Duration},
            {"duration", formatTimeMs(info.s64Duration)},
            {"fileName", fixedText(info.aszFileName)},
            {"programmes", std::move(programmes)}};
}

std::string catalogueTable(const json &catalogue)
{
    std::ostringstream out;
    out << "locator   " << catalogue["locator"].get<std::string>() << "\n";
    if (!catalogue["playlist"].is_null()) {
        out << row("playlist  %05u.mpls\n", catalogue["playlist"].get<unsigned>());
    }
    uint64_t size = catalogue["size"];
    out << "size      " << size << " bytes (" << formatBytes(size) << ")\n";
    out << "duration  " << catalogue["duration"].get<std::string>() << "\n";
    const json &programmes = catalogue["programmes"];
    out << "programmes " << programmes.size() << "\n";
    for (size_t i = 0; i < programmes.size(); ++i) {
        out << "  programme " << i << "\n";
        videoRows(out, programmes[i]["video"]);
        audioRows(out, programmes[i]["audio"]);
        subtitleRows(out, programmes[i]["subtitles"]);
    }
    return out.str();
}

} // namespace qohost
