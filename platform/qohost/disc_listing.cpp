// SPDX-License-Identifier: LGPL-2.1-or-later
#include "disc_listing.h"

#include <libbluray/bluray.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "bdmv_units.h"
#include "disc_view.h"
#include "locator/title.h"
#include "text_format.h"

namespace qohost {

namespace {

using nlohmann::json;

// The title filter's minimum as the listing says it: "3 minutes".
const std::string kMinTitleText = std::to_string(bluray_locator::kMinTitleSeconds / 60) + " minutes";

// Gives one code per stream, in stream order. A code is read up to 3 characters and may be empty;
// it keeps its place so that the list's positions match the streams. A null array gives an empty
// list whatever the count says.
json languages(const BLURAY_STREAM_INFO *streams, uint8_t count)
{
    json list = json::array();
    for (uint8_t i = 0; streams != nullptr && i < count; ++i) {
        list.push_back(std::string(reinterpret_cast<const char *>(streams[i].lang),
                                   strnlen(reinterpret_cast<const char *>(streams[i].lang), 3)));
    }
    return list;
}

json playlistJson(const BLURAY_TITLE_INFO &title, uint32_t index)
{
    json clipIds = json::array();
    for (uint32_t i = 0; i < title.clip_count; ++i) {
        clipIds.push_back(std::string(title.clips[i].clip_id, strnlen(title.clips[i].clip_id, 5)));
    }
    // A title without clips keeps these as empty objects, without zero counts, so readers must
    // test for a key before using it, as listingTable does.
    json streams = json::object(), langs = json::object();
    if (title.clip_count > 0) {
        const BLURAY_CLIP_INFO &first = title.clips[0]; // what bd_list_titles shows
        streams = {{"video", first.video_stream_count},
                   {"audio", first.audio_stream_count},
                   {"pg", first.pg_stream_count},
                   {"ig", first.ig_stream_count},
                   {"secondaryVideo", first.sec_video_stream_count},
                   {"secondaryAudio", first.sec_audio_stream_count}};
        langs = {{"audio", languages(first.audio_streams, first.audio_stream_count)},
                 {"pg", languages(first.pg_streams, first.pg_stream_count)}};
    }
    // Whole milliseconds, rounded down: 5400089 ticks at 90 per millisecond give 60000. The
    // printed duration is made from this same number, so the two agree.
    int64_t ms = int64_t(title.duration / bdmv::kTicksPerMs);
    return {{"index", index},
            {"playlist", title.playlist},
            {"durationMs", ms},
            {"duration", formatTimeMs(ms)},
            {"chapters", title.chapter_count},
            {"angles", title.angle_count},
            {"clips", title.clip_count},
            {"clipIds", clipIds},
            {"streams", streams},
            {"languages", langs}};
}

// An empty code becomes "-", so a nameless stream still takes a column: "eng", "" and "fra" give
// "eng - fra". An empty list gives empty text, for which the table prints its own "-".
std::string joined(const json &list)
{
    std::string text;
    for (const json &item : list) {
        text += (text.empty() ? "" : " ") + (item.get<std::string>().empty() ? "-" : item.get<std::string>());
    }
    return text;
}

} // namespace

json discListing(bluray *bd, const std::string &path)
{
    // The filtered list first: the main title's index refers to it.
    std::set<uint32_t> listed;
    // These indexes are good only until the next listing. Playlist numbers are collected because
    // they still identify a title after the unfiltered list below has replaced this one.
    uint32_t relevant = listTitles(bd);
    for (uint32_t i = 0; i < relevant; ++i) {
        if (TitleInfo info{bd_get_title_info(bd, i, 0)}) {
            listed.insert(info->playlist);
        }
    }
    json mainTitle = nullptr;
    // A negative result means that libbluray names no main title; the value then stays null, as it
    // does when the title's details cannot be had.
    int main = bd_get_main_title(bd);
    if (main >= 0) {
        if (TitleInfo info{bd_get_title_info(bd, uint32_t(main), 0)}) {
            mainTitle = info->playlist;
        }
    }
    // With -1 no playlist is asked for, so this is the choice made for the bare path.
    auto chosen = chosenPlaylist(bd, Locator{path, -1});

    // In the unit of the titles' durations: 180 seconds at 90 kHz are 16200000 ticks.
    constexpr uint64_t kMinTitleTicks = uint64_t(bluray_locator::kMinTitleSeconds) * bdmv::kClockHz;
    json playlists = json::array();
    uint32_t count = bd_get_titles(bd, TITLES_ALL, 0);
    for (uint32_t i = 0; i < count; ++i) {
        TitleInfo info{bd_get_title_info(bd, i, 0)};
        if (!info) {
            continue;
        }
        // People count from 1, libbluray from 0. A title whose details could not be read leaves a
        // gap in the numbers, so an index still leads back to its place in libbluray's list.
        json entry = playlistJson(*info, i + 1);
        bool kept = listed.count(info->playlist) != 0;
        entry["chosen"] = chosen && *chosen == info->playlist;
        entry["listed"] = kept;
        // The filter itself gives no reason, so it is inferred. An unlisted playlist of 16199999
        // ticks is too short; one of 16200000 meets the minimum, which leaves duplication as the
        // reason.
        entry["leftOutBecause"] = kept                              ? json(nullptr)
                                  : info->duration < kMinTitleTicks ? json("shorter than " + kMinTitleText)
                                                                    : json("a duplicate of a listed title");
        playlists.push_back(std::move(entry));
    }
    return {{"disc", path},
            {"chosen", chosen ? json(*chosen) : json(nullptr)},
            {"mainTitle", mainTitle},
            {"playlists", std::move(playlists)}};
}

// Works from the JSON alone and asks the disc nothing, so the table shows what the JSON says. The
// keys used here must stay in step with discListing and playlistJson.
std::string listingTable(const json &listing)
{
    std::ostringstream out;
    const json &playlists = listing["playlists"];
    size_t kept = 0;
    for (const json &entry : playlists) {
        kept += entry["listed"].get<bool>() ? 1 : 0;
    }
    out << "disc      " << listing["disc"].get<std::string>() << "\n";
    out << "playlists " << playlists.size() << ", " << kept << " pass the plug-in's title filter (" << kMinTitleText
        << " or more, no duplicates)\n";
    // Without a chosen playlist this line is left out, and no row below has a star.
    if (!listing["chosen"].is_null()) {
        char chosen[80];
        std::snprintf(chosen, sizeof chosen, "%05u.mpls", listing["chosen"].get<unsigned>());
        out << "plays     " << chosen << " for bluray:" << listing["disc"].get<std::string>() << " (marked *)\n";
    }
    if (!listing["mainTitle"].is_null()) {
        char main[80];
        std::snprintf(main, sizeof main, "%05u.mpls", listing["mainTitle"].get<unsigned>());
        out << "main      " << main << ", libbluray's main title (bd_get_main_title)\n";
    }
    out << "\n  index playlist    duration      chapters clips angles   V  A PG IG SV SA  audio / PG languages\n";
    for (const json &entry : playlists) {
        const json &streams = entry["streams"];
        // A missing key counts as 0, which covers playlists without clips.
        auto count = [&](const char *key) { return streams.contains(key) ? streams[key].get<unsigned>() : 0u; };
        char line[256];
        // The widths follow the heading printed above, so a changed column needs both edited.
        std::snprintf(line, sizeof line, "%c %5u %05u.mpls  %-13s %8u %5u %6u  %2u %2u %2u %2u %2u %2u  ",
                      entry["chosen"].get<bool>() ? '*' : ' ', entry["index"].get<unsigned>(),
                      entry["playlist"].get<unsigned>(), entry["duration"].get<std::string>().c_str(),
                      entry["chapters"].get<unsigned>(), entry["clips"].get<unsigned>(),
                      entry["angles"].get<unsigned>(), count("video"), count("audio"), count("pg"), count("ig"),
                      count("secondaryVideo"), count("secondaryAudio"));
        out << line;
        // Appended outside the fixed buffer, since a title with many streams could have more codes
        // than the buffer holds.
        const json &langs = entry["languages"];
        std::string audio = langs.contains("audio") ? joined(langs["audio"]) : "";
        std::string pg = langs.contains("pg") ? joined(langs["pg"]) : "";
        out << (audio.empty() ? "-" : audio) << " / " << (pg.empty() ? "-" : pg);
        if (!entry["leftOutBecause"].is_null()) {
            out << "  (left out: " << entry["leftOutBecause"].get<std::string>() << ")";
        }
        out << "\n";
    }
    return out.str();
}

} // namespace qohost
