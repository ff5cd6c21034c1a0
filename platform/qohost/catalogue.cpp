// SPDX-License-Identifier: LGPL-2.1-or-later
#include "catalogue.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "bdmv_units.h"
#include "demuxer/coding_types.h"
#include "codec_names.h"
#include "text_format.h"

namespace qohost {

namespace {

using nlohmann::json;

// Limits on the counts the plug-in reports, applied before its arrays are walked. The reasons in
// leftOutReason and compareWithClip spell out 32 and 5 as text, so a change here must be made
// there too.
constexpr uint32_t kMaxProgrammes = 5;
constexpr uint32_t kMaxStreams = 32;

// Text members are fixed arrays; never read past them.
template <size_t N> std::string fixedText(const QO_CHAR (&text)[N])
{
    // A text that fills all N characters has no terminator; strnlen then stops at N.
    return std::string(text, strnlen(text, N));
}

json knownOrNull(uint64_t value)
{
    return value == 0 ? json(nullptr) : json(value);
}

json textOrNull(const std::string &text)
{
    return text.empty() ? json(nullptr) : json(text);
}

json videoJson(const QO_FORMAT_VID_INFO_S &video)
{
    // A negative index means the programme has no video; the null is what videoRows,
    // compareWithClip and addFfprobeNames test for before they read a PID.
    if (video.s32StreamIndex < 0) {
        return nullptr;
    }
    json fps = nullptr;
    // The number is parsed back from formatFps's text, so that the JSON and the table agree on the
    // rate. The two raw fields are kept beside it because videoRows formats the text again from
    // them. An integer part of 0 leaves fps null whatever the decimal part holds.
    if (video.u16FpsInteger != 0) {
        fps = std::stod(formatFps(video.u16FpsInteger, video.u16FpsDecimal));
    }
    return {{"pid", video.s32StreamIndex},
            {"codec", videoCodecName(video.u32Format)},
            {"codecId", video.u32Format},
            {"width", knownOrNull(video.u16Width)},
            {"height", knownOrNull(video.u16Height)},
            {"fps", fps},
            {"fpsInteger", video.u16FpsInteger},
            {"fpsDecimal", video.u16FpsDecimal},
            {"extradataSize", video.u32ExtradataSize}};
}

// PIDs the clip information lists for this programme: a core whose id is
// not among them is made up by the plug-in.
json audioJson(const QO_FORMAT_PROGRAM_INFO_S &programme)
{
    json list = json::array();
    uint32_t count = std::min(programme.u32AudStreamNum, kMaxStreams);
    for (uint32_t i = 0; i < count; ++i) {
        const QO_FORMAT_AUD_INFO_S &audio = programme.astAudStream[i];
        json coreOf = nullptr;
        // A stream names its core but the core does not name it, so the reverse link is found by a
        // search. With stream 0 at PID 4352 and sub-stream 4353, and stream 1 at PID 4353, stream
        // 1 gets coreOf 4352 and stream 0 gets null. A stream that names itself is passed over,
        // and if several name the same core the last one wins.
        for (uint32_t j = 0; j < count; ++j) {
            if (j != i && programme.astAudStream[j].s32SubStreamID == audio.s32StreamIndex) {
                coreOf = programme.astAudStream[j].s32StreamIndex;
            }
        }
        // madeUp is provisional: compareWithClip, which knows the clip's PIDs, sets it later, so
        // without a title it stays false. A negative sub-stream id becomes null.
        list.push_back({{"pid", audio.s32StreamIndex},
                        {"codec", audioCodecName(audio.u32Format)},
                        {"codecId", audio.u32Format},
                        {"sampleRate", knownOrNull(audio.u32SampleRate)},
                        {"channels", knownOrNull(audio.u16Channels)},
                        {"language", textOrNull(fixedText(audio.aszAudLang))},
                        {"subStream", audio.s32SubStreamID >= 0 ? json(audio.s32SubStreamID) : json(nullptr)},
                        {"coreOf", coreOf},
                        {"madeUp", false}});
    }
    return list;
}

json subtitleJson(const QO_FORMAT_PROGRAM_INFO_S &programme)
{
    json list = json::array();
    uint32_t count = std::min(programme.u32SubTitleNum, kMaxStreams);
    for (uint32_t i = 0; i < count; ++i) {
        const QO_FORMAT_SUBTITLE_INFO_S &subtitle = programme.astSubTitle[i];
        list.push_back({{"pid", subtitle.s32StreamIndex},
                        {"kind", subtitleKindName(subtitle.eSubtitileType)},
                        {"kindId", subtitle.eSubtitileType},
                        {"language", textOrNull(fixedText(subtitle.aszSubTitleName))}});
    }
    return list;
}

// Why the catalogue left out a stream of the plug-in's kind.
std::string leftOutReason(bluray_coding::StreamKind kind)
{
    switch (kind) {
    case bluray_coding::StreamKind::Video:
        return "a second video stream (the catalogue keeps one per programme)";
    case bluray_coding::StreamKind::Audio:
        return "an audio stream past the 32 the catalogue holds";
    case bluray_coding::StreamKind::Subtitle:
        return "a subtitle stream past the 32 the catalogue holds";
    case bluray_coding::StreamKind::Skipped:
        break;
    }
    // Reached by Skipped and by a value outside the enumeration.
    return "a kind the catalogue does not carry";
}

// ffprobe's names for each listed stream: its id always, its codec_name from
// the coding type the clip information gives its PID (none for a made-up core).
void addFfprobeNames(json &programmes, const TitleDetails *title)
{
    for (size_t p = 0; p < programmes.size(); ++p) {
        // The map is built afresh for each programme, so a PID used in two programmes takes its
        // coding type from its own one. It stays empty without a title, without clips, or past the
        // last programme of the first clip; the streams then get an id and a null codec_name.
        std::map<int64_t, uint8_t> codingByPid;
        if (title != nullptr && !title->clips.empty() && p < title->clips.front().programmes.size()) {
            for (const StreamFacts &stream : title->clips.front().programmes[p]) {
                codingByPid[stream.pid] = stream.codingType;
            }
        }
        // Adds to the stream in place, hence the references in the loops below. codec_name is also
        // null when the PID is known but ffprobeCodecName has no entry for its type.
        auto name = [&](json &stream) {
            int64_t pid = stream["pid"].get<int64_t>();
            auto coding = codingByPid.find(pid);
            const char *codec = coding == codingByPid.end() ? nullptr : ffprobeCodecName(coding->second);
            stream["codec_name"] = codec ? json(codec) : json(nullptr);
            stream["id"] = ffprobeId(pid);
        };
        json &programme = programmes[p];
        if (!programme["video"].is_null()) {
            name(programme["video"]);
        }
        for (json &audio : programme["audio"]) {
            name(audio);
        }
        for (json &subtitle : programme["subtitles"]) {
            name(subtitle);
        }
    }
}

// Marks the made-up cores and lists the clip's streams the catalogue lacks.
void compareWithClip(json &programmes, const TitleDetails &title, json &leftOut)
{
    // With no clip there is nothing to compare with: madeUp stays false and leftOut empty.
    if (title.clips.empty()) {
        return;
    }
    const auto &clipProgrammes = title.clips.front().programmes;
    // The loop runs over the clip's programmes, not the catalogue's, so a programme that the
    // catalogue lacks still has its streams reported. The title's first clip alone is compared.
    for (size_t p = 0; p < clipProgrammes.size(); ++p) {
        std::set<int64_t> onDisc, listed;
        for (const StreamFacts &stream : clipProgrammes[p]) {
            onDisc.insert(stream.pid);
        }
        if (p < programmes.size()) {
            json &programme = programmes[p];
            if (!programme["video"].is_null()) {
                listed.insert(programme["video"]["pid"].get<int64_t>());
            }
            for (json &audio : programme["audio"]) {
                listed.insert(audio["pid"].get<int64_t>());
                // Absence from the disc is not enough: the stream must also be the core of another
                // one. onDisc is complete by now, as its loop ran first.
                audio["madeUp"] = !onDisc.count(audio["pid"].get<int64_t>()) && !audio["coreOf"].is_null();
            }
            for (const json &subtitle : programme["subtitles"]) {
                listed.insert(subtitle["pid"].get<int64_t>());
            }
        }
        for (const StreamFacts &stream : clipProgrammes[p]) {
            if (listed.count(stream.pid)) {
                continue;
            }
            // Programmes count from 0, so index 5 is the first that has no room; below that the
            // reason follows from the kind of stream.
            std::string why = p >= kMaxProgrammes ? "a programme past the 5 the catalogue holds"
                                                  : leftOutReason(bluray_coding::kindOf(stream.codingType));
            leftOut.push_back({{"programme", p}, {"pid", stream.pid}, {"codingType", stream.codingType}, {"why", why}});
        }
    }
}

// Declared apart from its definition to carry the attribute, by which the compiler checks the
// arguments against the format.
std::string row(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string row(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // vsnprintf ends the text within the buffer, so a row longer than 511 characters is cut short,
    // its line break included.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The unit takes part in both forms: 48000 with Hz gives "48000 Hz", and null gives "Hz unknown".
// Fractions go through dump, since the integer conversion would drop them.
std::string orUnknown(const json &value, const std::string &unit)
{
    if (value.is_null()) {
        return unit + " unknown";
    }
    return (value.is_number_float() ? value.dump() : std::to_string(value.get<int64_t>())) + " " + unit;
}

std::string language(const json &value)
{
    return value.is_null() ? "language unknown" : value.get<std::string>();
}

void videoRows(std::ostringstream &out, const json &video)
{
    if (video.is_null()) {
        out << "    video     none\n";
        return;
    }
    // No size: the clip's video format code names no Blu-ray picture size.
    std::string size = video["width"].is_null() || video["height"].is_null()
                           ? "size unknown"
                           : row("%ux%u", video["width"].get<unsigned>(), video["height"].get<unsigned>());
    // Formatted from the raw pair, not from the fps number, which no longer holds any trailing
    // zeros of the text.
    std::string fps =
        video["fps"].is_null()
            ? "fps unknown"
            : formatFps(video["fpsInteger"].get<uint16_t>(), video["fpsDecimal"].get<uint16_t>()) + " fps";
    out << row("    video     %-15s %-13s %s, %s\n", formatPid(video["pid"]).c_str(),
               video["codec"].get<std::string>().c_str(), size.c_str(), fps.c_str());
}

void audioRows(std::ostringstream &out, const json &list)
{
    for (const json &audio : list) {
        std::string link;
        if (!audio["subStream"].is_null()) {
            link = ", AC-3 core " + formatPid(audio["subStream"]);
        }
        if (!audio["coreOf"].is_null()) {
            // A stream that has both links shows this one alone, since the assignment replaces the
            // sub-stream text.
            link = ", core of " + formatPid(audio["coreOf"]);
            if (audio["madeUp"].get<bool>()) {
                link += ", made-up PID (not on the disc)";
            }
        }
        out << row("    audio     %-15s %-13s %s, %s, %s%s\n", formatPid(audio["pid"]).c_str(),
                   audio["codec"].get<std::string>().c_str(), orUnknown(audio["sampleRate"], "Hz").c_str(),
                   orUnknown(audio["channels"], "ch").c_str(), language(audio["language"]).c_str(), link.c_str());
    }
}

void subtitleRows(std::ostringstream &out, const json &list)
{
    for (const json &subtitle : list) {
        out << row("    subtitle  %-15s %-13s %s\n", formatPid(subtitle["pid"]).c_str(),
                   subtitle["kind"].get<std::string>().c_str(), language(subtitle["language"]).c_str());
    }
}

} // namespace

json catalogueJson(const QO_FORMAT_FILE_INFO_S &info, const std::string &locator,
                   const std::optional<TitleDetails> &title)
{
    json programmes = json::array();
    uint32_t count = std::min(info.u32ProgramNum, kMaxProgrammes);
    for (uint32_t i = 0; i < count; ++i) {
        const QO_FORMAT_PROGRAM_INFO_S &programme = info.astProgramInfo[i];
        programmes.push_back({{"video", videoJson(programme.stVidStream)},
                              {"audio", audioJson(programme)},
                              {"subtitles", subtitleJson(programme)}});
    }
    json chapters = json::array();
    json leftOut = json::array();
    if (title) {
        for (const ChapterFacts &chapter : title->chapters) {
            // The division drops any part of a millisecond. Start and duration are cut separately,
            // so a start plus its duration can fall a millisecond short of the next chapter's
            // start.
            int64_t startMs = int64_t(chapter.start / bdmv::kTicksPerMs);
            chapters.push_back({{"number", chapter.number},
                                {"startMs", startMs},
                                {"start", formatTimeMs(startMs)},
                                {"durationMs", int64_t(chapter.duration / bdmv::kTicksPerMs)}});
        }
        // Needs the coreOf links that audioJson has set, and must run before programmes is moved
        // into the result.
        compareWithClip(programmes, *title, leftOut);
    }
    // Runs without a title too, because each listed stream gets its id in any case.
    addFfprobeNames(programmes, title ? &*title : nullptr);
    return {{"locator", locator},
            {"playlist", title ? json(title->playlist) : json(nullptr)},
            {"streamType", info.eStreamType == QO_FORMAT_STREAM_TS ? "TS" : std::to_string(info.eStreamType)},
            {"size", info.s64FileSize},
            {"durationMs", info.s64Duration},
            {"duration", formatTimeMs(info.s64Duration)},
            {"fileName", fixedText(info.aszFileName)},
            {"chapters", std::move(chapters)},
            {"programmes", std::move(programmes)},
            {"leftOut", std::move(leftOut)}};
}

// Expects the exact shape catalogueJson builds: indexing a const json with an absent key is
// undefined behaviour, so a key renamed there must be renamed here.
std::string catalogueTable(const json &catalogue)
{
    std::ostringstream out;
    out << "locator   " << catalogue["locator"].get<std::string>() << "\n";
    if (!catalogue["playlist"].is_null()) {
        // The number is padded to five digits, as playlist files are named: 7 gives 00007.mpls.
        out << row("playlist  %05u.mpls\n", catalogue["playlist"].get<unsigned>());
    }
    uint64_t size = catalogue["size"];
    out << "size      " << size << " bytes (" << formatBytes(size) << ")\n";
    out << "duration  " << catalogue["duration"].get<std::string>() << "\n";
    const json &chapters = catalogue["chapters"];
    if (!chapters.empty()) {
        out << "chapters  " << chapters.size() << ":";
        for (const json &chapter : chapters) {
            out << " " << chapter["start"].get<std::string>();
        }
        out << "\n";
    }
    const json &programmes = catalogue["programmes"];
    out << "programmes " << programmes.size() << "\n";
    for (size_t i = 0; i < programmes.size(); ++i) {
        out << "  programme " << i << "\n";
        videoRows(out, programmes[i]["video"]);
        audioRows(out, programmes[i]["audio"]);
        subtitleRows(out, programmes[i]["subtitles"]);
    }
    const json &leftOut = catalogue["leftOut"];
    if (!leftOut.empty()) {
        out << "left out  " << leftOut.size() << " stream(s) of the clip information:\n";
        for (const json &stream : leftOut) {
            // Programmes are numbered from 0 here, as in the headings above, so the two can be
            // matched.
            out << row("  programme %u  %-15s coding type 0x%02X: %s\n", stream["programme"].get<unsigned>(),
                       formatPid(stream["pid"]).c_str(), stream["codingType"].get<unsigned>(),
                       stream["why"].get<std::string>().c_str());
        }
    }
    return out.str();
}

} // namespace qohost
