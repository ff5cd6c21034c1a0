// SPDX-License-Identifier: LGPL-2.1-or-later
#include <stdexcept>
#include <string>

#include "bdmv_stream_attributes.h"
#include "mkdisc.h"

namespace mkdisc {
namespace {

namespace vf = bdmv::video_format;
namespace fr = bdmv::frame_rate;
namespace af = bdmv::audio_format;
namespace ar = bdmv::audio_rate;
// No frame rate of the format: the catalogue's "unknown".
constexpr uint8_t kUnknownRate = 5;

// Periods, chapters and out times below are ticks, so they are written as multiples of this; only
// clip() takes plain seconds.
constexpr uint64_t kSecond = kTicksPerSecond;

// Sets what identifies the stream. PES period and sizes keep the defaults of StreamDesc until a
// caller changes them or passes the result through sparse().
StreamDesc video(uint16_t pid, uint8_t coding, uint8_t format, uint8_t rate, uint8_t aspect = 3)
{
    StreamDesc s;
    s.pid = pid;
    s.codingType = coding;
    s.format = format;
    s.rate = rate;
    s.aspect = aspect;
    return s;
}

// Format and rate are plain bytes, like those of video(), so the compiler does not notice a video
// constant passed here. Take them from af and ar.
StreamDesc audio(uint16_t pid, uint8_t coding, uint8_t format, uint8_t rate, std::string lang)
{
    StreamDesc s;
    s.pid = pid;
    s.codingType = coding;
    s.format = format;
    s.rate = rate;
    s.lang = std::move(lang);
    return s;
}

// charCode matters for text subtitles: stnStream writes it for that kind alone. The PG and IG
// streams below leave it at 0.
StreamDesc subtitle(uint16_t pid, uint8_t coding, std::string lang, uint8_t charCode = 0)
{
    StreamDesc s;
    s.pid = pid;
    s.codingType = coding;
    s.lang = std::move(lang);
    s.charCode = charCode;
    return s;
}

// Works on a copy and returns it, so it can wrap a call to video(), audio() or subtitle(). Key and
// ordinary PES get the same size. A period of kSecond with the default size means one packet a
// second.
StreamDesc sparse(StreamDesc s, uint32_t period, uint32_t packets = 1)
{
    s.pesPeriod = period;
    s.pesPackets = packets;
    s.keyPackets = packets;
    return s;
}

// The order of the streams matters: damaged() reaches the PG stream as streams[2].
ProgrammeDesc movieProgramme()
{
    return {0x0100,
            {video(0x1011, 0x1B, vf::k1080p, fr::k23_976), audio(0x1100, 0x81, af::kMultichannel, ar::k48k, "eng"),
             subtitle(0x1200, 0x90, "eng")}};
}

// Few packets a second: enough for titles that only need to exist.
ProgrammeDesc leanProgramme()
{
    // Two video PES a second, of two packets each or four for a key frame; the audio adds one
    // packet a second.
    StreamDesc v = video(0x1011, 0x1B, vf::k1080p, fr::k23_976);
    v.pesPeriod = kSecond / 2;
    v.pesPackets = 2;
    v.keyPackets = 4;
    return {0x0100, {v, sparse(audio(0x1100, 0x81, af::kStereo, ar::k48k, "eng"), kSecond)}};
}

// Takes whole seconds and a single programme; catalogue() appends its second programme afterwards.
ClipDesc clip(uint32_t number, uint64_t seconds, ProgrammeDesc programme)
{
    ClipDesc c;
    c.number = number;
    c.duration = seconds * kSecond;
    c.programmes.push_back(std::move(programme));
    return c;
}

// Chapters are times from the start of the playlist, not of a clip, and layOutPlaylist finds the
// item each one falls in. Without the argument there is one chapter, at 0.
PlaylistDesc playlist(uint32_t number, std::vector<PlayItemDesc> items, std::vector<uint64_t> chapters = {0})
{
    PlaylistDesc p;
    p.number = number;
    p.items = std::move(items);
    p.chapters = std::move(chapters);
    return p;
}

// The in and out times keep the defaults of PlayItemDesc. In layOutItem a negative time stands for
// the clip's own start or end.
PlayItemDesc item(uint32_t clipNumber, uint8_t connection = 1)
{
    PlayItemDesc i;
    i.clip = clipNumber;
    i.connection = connection;
    return i;
}

// The last chapter, at 180 s, lies inside the 200 s clip; layOutPlaylist throws for one at or past
// the end.
DiscDesc basic()
{
    DiscDesc d;
    d.clips.push_back(clip(1, 200, movieProgramme()));
    d.playlists.push_back(playlist(1, {item(1)}, {0, 60 * kSecond, 120 * kSecond, 180 * kSecond}));
    return d;
}

// Playlists 0 and 800 share clip 1 and differ in length, 120 s against 250 s. Playlists 1 and 3
// have the same clip, times and marks, which is what samePlaylist compares.
DiscDesc titles()
{
    DiscDesc d;
    d.clips.push_back(clip(1, 250, leanProgramme()));
    d.clips.push_back(clip(2, 300, leanProgramme()));
    d.clips.push_back(clip(3, 300, leanProgramme()));
    // Playlist 0 plays the first 120 s of clip 1: the only title below 180 s.
    PlayItemDesc part = item(1);
    // Counted from the clip's first PTS, not from zero.
    part.outTime = 120 * kSecond;
    d.playlists.push_back(playlist(0, {part}));
    d.playlists.push_back(playlist(1, {item(2)}));
    d.playlists.push_back(playlist(2, {item(3)}));
    d.playlists.push_back(playlist(3, {item(2)})); // the same as playlist 1
    d.playlists.push_back(playlist(800, {item(1)}));
    return d;
}

// Three clips of 80 s make a title of 240 s, with a chapter at the start and one at each join.
// layOutPlaylist gives a chapter that falls exactly on a join to the later item.
DiscDesc multiclip()
{
    DiscDesc d;
    for (uint32_t n = 1; n <= 3; ++n) {
        d.clips.push_back(clip(n, 80, movieProgramme()));
        d.clips.back().firstEntryAtStart = n == 1; // the later clips show where libbluray starts them
    }
    // Connection 1 starts the second clip at its first entry point, 5 at packet 0.
    d.playlists.push_back(playlist(1, {item(1), item(2, 1), item(3, 5)}, {0, 80 * kSecond, 160 * kSecond}));
    return d;
}

DiscDesc catalogue()
{
    const uint32_t slow = kSecond;
    // One clip carries both programmes, so no PID may occur twice across the two: placePesStarts
    // groups PES starts by PID alone. All video and audio streams but 0x1011 are sparse, which
    // keeps so many of them within the multiplex rate.
    ProgrammeDesc first{
        0x0100,
        {video(0x1011, 0xEA, vf::k1080p, fr::k23_976), sparse(video(0x1012, 0x1B, vf::k720p, fr::k50, 2), slow),
         sparse(video(0x1013, 0x01, vf::k480i, fr::k29_97, 2), slow),
         sparse(audio(0x1100, 0x03, af::kMono, ar::k48k, "eng"), slow),
         sparse(audio(0x1101, 0x04, af::kStereo, ar::k96k, "fra"), slow),
         sparse(audio(0x1102, 0x80, af::kMultichannel, ar::k192k, "deu"), slow),
         sparse(audio(0x1103, 0x81, af::kMultichannel, ar::k48k, "eng"), slow),
         sparse(audio(0x1104, 0x82, af::kMultichannel, ar::k48k, "spa"), slow),
         sparse(audio(0x1105, 0x83, af::kStereoAndMultichannel, ar::k48kAnd192k, "eng"), slow),
         sparse(audio(0x1106, 0x84, af::kMultichannel, ar::k48kAnd96k, "ita"), slow),
         sparse(audio(0x1107, 0x85, af::kMultichannel, ar::k96k, "jpn"), slow),
         sparse(audio(0x1108, 0x86, af::kStereoAndMultichannel, ar::k192k, "nld"), slow),
         sparse(audio(0x1A00, 0xA1, af::kStereo, ar::k48k, "eng"), slow),
         sparse(audio(0x1A01, 0xA2, af::kMono, ar::k48k, "fra"), slow), subtitle(0x1200, 0x90, "eng"),
         subtitle(0x1201, 0x90, "fra"), subtitle(0x1400, 0x91, "eng"), subtitle(0x1800, 0x92, "deu", 1)}};
    // Holds the one stream with kUnknownRate, 0x1018.
    ProgrammeDesc second{0x0101,
                         {sparse(video(0x1015, 0x02, vf::k576i, fr::k25, 2), slow),
                          sparse(video(0x1016, 0x1B, vf::k480p, fr::k59_94, 2), slow),
                          sparse(video(0x1017, 0xEA, vf::k1080i, fr::k24), slow),
                          sparse(video(0x1018, 0x02, vf::k576p, kUnknownRate, 2), slow),
                          sparse(audio(0x1110, 0x83, af::kMultichannel, ar::k48k, "eng"), slow),
                          sparse(audio(0x1111, 0x81, af::kStereo, ar::k48k, "fra"), slow),
                          subtitle(0x1210, 0x90, "eng")}};
    DiscDesc d;
    ClipDesc c = clip(1, 190, first);
    // Appended after the first, so stnLists puts these streams behind the first programme's in
    // each list.
    c.programmes.push_back(second);
    d.clips.push_back(c);
    d.playlists.push_back(playlist(1, {item(1)}));
    return d;
}

DiscDesc manystreams()
{
    // Both tables are indexed modulo 10 below and must keep ten entries each. 0x81 stands in it
    // twice, first and last.
    static const uint8_t codings[] = {0x81, 0x80, 0x82, 0x84, 0x85, 0x83, 0x86, 0x03, 0x04, 0x81};
    static const char *const langs[] = {"eng", "fra", "deu", "spa", "ita", "jpn", "nld", "por", "swe", "fin"};
    ProgrammeDesc p{0x0100, {video(0x1011, 0x1B, vf::k1080p, fr::k23_976)}};
    for (uint16_t i = 0; i < 40; ++i) {
        // Stream 13, for instance, gets PID 0x110D, coding type 0x84 and "spa". The PIDs run from
        // 0x1100 to 0x1127, clear of the subtitles at 0x1200.
        p.streams.push_back(sparse(audio(uint16_t(0x1100 + i), codings[i % 10], 6, 1, langs[i % 10]), kSecond));
    }
    for (uint16_t i = 0; i < 40; ++i) {
        // The shift by three gives subtitle i another language than audio i: the first is "spa"
        // against "eng". Forty streams a list stay well below the 255 that stn() accepts.
        p.streams.push_back(sparse(subtitle(uint16_t(0x1200 + i), 0x90, langs[(i + 3) % 10]), 2 * kSecond));
    }
    DiscDesc d;
    d.clips.push_back(clip(1, 190, p));
    d.playlists.push_back(playlist(1, {item(1)}));
    return d;
}

DiscDesc damaged()
{
    ProgrammeDesc p = movieProgramme();
    // One PES a second, right behind each key frame, so that a seek to a
    // key frame meets PES k first: PES 0 and 20 start with the priority bit only.
    StreamDesc marked = sparse(audio(0x1101, 0x81, af::kStereo, ar::k48k, "fra"), kSecond);
    // These are indexes of PES within the stream; at one PES a second they are also roughly
    // seconds.
    marked.priorityStarts = {0, 20};
    p.streams.push_back(marked);
    // The index still means PG because the marked audio was added at the end.
    p.streams[2].errorStarts = {10}; // PG 0x1200
    ClipDesc broken = clip(1, 200, p);
    broken.damage.badSync.push_back(PacketRef{.packet = 50 * kUnitPackets}); // first packet of a unit
    broken.damage.badSync.push_back(PacketRef{.pid = 0x1011, .pes = 400});   // a video PES start, mid-unit
    // 100 bytes are not a whole packet, so everything behind them is shifted off the packet grid.
    broken.damage.junk.push_back(JunkDesc{.at = PacketRef{.packet = 8005}, .bytes = 100});
    ClipDesc truncated = clip(2, 200, movieProgramme());
    // 6250 packets of 192 bytes are 1200000, which leaves 100 bytes of a further packet; 6250 is
    // no multiple of 32 either.
    truncated.damage.truncateBytes = 1200100; // mid-packet, mid-unit
    DiscDesc d;
    // The list copies both clips, so their damage must be complete before this line.
    d.clips = {broken, truncated};
    d.playlists.push_back(playlist(1, {item(1)}));
    d.playlists.push_back(playlist(2, {item(2)}));
    return d;
}

DiscDesc seekflag()
{
    ProgrammeDesc p{
        0x0100,
        {video(0x1011, 0x1B, vf::k1080p, fr::k23_976), audio(0x1100, 0x81, af::kMultichannel, ar::k48k, "eng")}};
    DiscDesc d;
    d.clips.push_back(clip(1, 200, p));
    d.playlists.push_back(playlist(1, {item(1)}));
    return d;
}

// The packet rate has to grow with the PES sizes: emitPes throws as soon as a PES starts to arrive
// after its PTS.
DiscDesc large()
{
    StreamDesc v = video(0x1011, 0x1B, vf::k1080p, fr::k23_976);
    v.pesPackets = 2250;
    v.keyPackets = 3000;
    StreamDesc a = audio(0x1100, 0x81, af::kMultichannel, ar::k48k, "eng");
    a.pesPackets = 10;
    ClipDesc c = clip(1, 300, ProgrammeDesc{0x0100, {v, a}});
    c.packetsPerSecond = 100000;
    DiscDesc d;
    d.clips.push_back(c);
    d.playlists.push_back(playlist(1, {item(1)}));
    return d;
}

// Ties the name and summary to the function that builds the description, so nothing is built until
// a preset is asked for.
struct Preset {
    PresetInfo info;
    DiscDesc (*make)();
};

// The one table behind both presetList and presetDescription: a preset added here is listed and
// found at once. Names must be unique, since the first match wins. The table is built on the first
// call and then kept.
const std::vector<Preset> &presets()
{
    static const std::vector<Preset> list = {
        {{"basic", "one 200 s clip, H.264 + AC-3 + PG, chapters every 60 s: playlist 1"}, basic},
        {{"titles", "playlists 0 (120 s), 1 and 2 (300 s each), 3 (copy of 1), 800 (250 s): title selection"}, titles},
        {{"multiclip", "playlist 1 of three 80 s clips, connections 1, 1, 5: clip boundaries"}, multiclip},
        {{"catalogue", "one clip, two programmes, every coding type with languages and rate codes: stream catalogue"},
         catalogue},
        {{"manystreams", "one programme with 40 audio and 40 PG streams: list limits"}, manystreams},
        {{"damaged", "playlist 1: broken sync bytes, junk, priority/error starts; playlist 2: truncated clip"},
         damaged},
        {{"seekflag", "key frames 1 s apart, times in the truth file: seek before/after"}, seekflag},
        {{"large", "about 1 GiB in one 300 s clip: throughput benchmarks only"}, large},
    };
    return list;
}

} // namespace

const std::vector<PresetInfo> &presetList()
{
    // Copied once from the table, in its order; the returned reference stays valid for the rest of
    // the run.
    static const std::vector<PresetInfo> infos = [] {
        std::vector<PresetInfo> v;
        for (const auto &p : presets()) {
            v.push_back(p.info);
        }
        return v;
    }();
    return infos;
}

// The name must match exactly, upper and lower case included. Each call builds a new description,
// which the caller may change freely.
DiscDesc presetDescription(std::string_view name)
{
    for (const auto &p : presets()) {
        if (p.info.name == name) {
            return p.make();
        }
    }
    throw std::invalid_argument("unknown preset \"" + std::string(name) + "\"");
}

} // namespace mkdisc
