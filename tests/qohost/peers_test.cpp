// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost beside its peers on generated discs: the played title is byte for
// byte what libbluray's own bd_splice writes, seek frames start where the
// truth file puts PES starts, the catalogue matches the clip information,
// and ffmpeg decodes what qohost plays and the seek frames it gathers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bdmv_units.h"
#include "file_bytes.h"
#include "iso_image.h"
#include "playable_preset.h"
#include "process_runner.h"
#include "test_discs.h"

namespace {

namespace fs = std::filesystem;
using namespace qohost_test;
using nlohmann::json;

// When one text is the start of the other, the position is the shorter one's size: "abc" and
// "abcd" give sizes 3 and 4 and byte 3. Callers compare with EXPECT_TRUE and print this, which
// keeps whole binary titles out of the test log.
std::string firstDifference(const std::string &a, const std::string &b)
{
    auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(ia - a.begin());
}

class QohostBesideBdSplice : public ::testing::TestWithParam<std::string> {};

// For each playlist bd_splice writes the reference first and qohost plays the same playlist after
// it. Both files are written anew on each round, so only one pair is on disk at a time.
TEST_P(QohostBesideBdSplice, PlaysEveryPlaylistByteForByte)
{
    fs::path disc = presetDisc(GetParam());
    fs::path scratch = scratchFolder("splice-" + GetParam());
    for (const mkdisc::PlaylistTruth &playlist : truthOf(disc).playlists) {
        SCOPED_TRACE("playlist " + std::to_string(playlist.number));
        fs::path played = scratch / "played.m2ts", spliced = scratch / "spliced.m2ts";
        ProcessOutput splice =
            runProgram({"bd_splice", "-p", std::to_string(playlist.number), disc.string(), spliced.string()});
        ASSERT_EQ(splice.exitCode, 0) << splice.err;
        ProcessOutput play = runQohost({"play", locatorOf(disc, int(playlist.number)), "-o", played.string()});
        std::string ours = qo_test::fileText(played), theirs = qo_test::fileText(spliced);
        // A title that ends short of its size (a cut clip, a unit libbluray skips) says so.
        EXPECT_EQ(play.exitCode, theirs.size() < playlist.size ? 12 : 0) << play.err;
        // Two empty files would compare equal, so the reference must hold something for the
        // comparison to mean anything.
        EXPECT_FALSE(theirs.empty());
        EXPECT_TRUE(ours == theirs) << firstDifference(ours, theirs);
    }
}

// Two files compared a chunk at a time: the titles here are larger than a
// test should hold.
std::string fileDifference(const fs::path &a, const fs::path &b)
{
    // Returns an empty text for equal files. A file that cannot be opened reads as an empty one,
    // so a caller that needs content has to check the size itself.
    std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    // The offset grows by the full chunk of 1 MiB. That holds because only the last read that
    // yields data can be short; the reads after it yield nothing.
    for (uint64_t at = 0;; at += x.size()) {
        left.read(x.data(), std::streamsize(x.size()));
        right.read(y.data(), std::streamsize(y.size()));
        // The counts are compared first: after a short read the tail of each buffer still holds
        // bytes of the chunk before, which must not take part.
        if (left.gcount() != right.gcount() || !std::equal(x.begin(), x.begin() + left.gcount(), y.begin())) {
            // Bounded by both counts, so a file that merely ends early differs where it ends: 5
            // and 3 bytes with the same first three give offset 3 of the chunk.
            auto [ix, iy] = std::mismatch(x.begin(), x.begin() + left.gcount(), y.begin(), y.begin() + right.gcount());
            return "first difference at byte " + std::to_string(at + uint64_t(ix - x.begin()));
        }
        // Both counts are equal here, so zero means that both files ended together.
        if (left.gcount() == 0) {
            return "";
        }
    }
}

// mkdisc wraps a stream twelve times the memory it may take: it reads the
// input as it writes the clip. 188-byte packets, so the arrival clock reads
// the input a second time ahead of the copy. The disc plays through the
// plug-in as bd_splice reads it, and every packet is the input's.
TEST(MkdiscInBoundedMemory, WrapsAStreamTwelveTimesItsLimitThatPlaysAsBdSpliceReadsIt)
{
    // 16 MiB, used twice: as the address space mkdisc gets, and twelvefold as the least size of
    // its input.
    constexpr uint64_t kLimit = 16ull << 20;
    fs::path scratch = scratchFolder("bounded-memory");
    // A 200 s clip of about 197 MiB, its packets stripped to 188 bytes.
    mkdisc::DiscDesc desc;
    // 200 s of 5500 packets of 188 bytes make 206800000 bytes, just above twelve times the limit,
    // 201326592. Shortening the clip or lowering its packet rate would fail the size check further
    // down.
    desc.clips.push_back({.number = 1, .duration = 200ull * 90000, .packetsPerSecond = 5500});
    desc.clips[0].programmes.push_back({0x0100, {}});
    mkdisc::StreamDesc video;
    video.pid = 0x1011;
    video.codingType = 0x1B;
    video.format = 6;
    video.rate = 3;
    video.pesPeriod = 3600;
    video.pesPackets = 200;
    video.keyPackets = 600;
    mkdisc::StreamDesc audio;
    audio.pid = 0x1100;
    audio.codingType = 0x81;
    audio.lang = "eng";
    desc.clips[0].programmes[0].streams = {video, audio};
    // One playlist, number 0, with a single item left at its default values. The playlist of the
    // disc wrapped later is number 0 too.
    desc.playlists.push_back({.number = 0, .items = {{}}});
    mkdisc::writeDisc(desc, scratch / "source");
    fs::path input = scratch / "input.ts";
    {
        // Both streams live in this block so that the output is flushed and closed before its size
        // is taken and mkdisc reads it.
        std::ifstream in(scratch / "source" / "BDMV" / "STREAM" / "00001.m2ts", std::ios::binary);
        std::ofstream out(input, std::ios::binary);
        // A whole source packet of 192 bytes is read each time; the loop ends at the first read
        // that cannot fill one, so a partial tail would not be copied.
        for (char packet[192]; in.read(packet, sizeof packet);) {
            // Skips the four-byte header with the arrival time and keeps the 188-byte transport
            // packet. mkdisc then has to work out arrival times itself.
            out.write(packet + 4, 188);
        }
    }
    // Only the stripped stream is needed from here on; the source would hold about as much disk
    // space again.
    fs::remove_all(scratch / "source");
    ASSERT_GE(fs::file_size(input), 12 * kLimit);

    fs::path disc = scratch / "disc";
    std::vector<std::string> wrap{MKDISC_PATH, "--from-ts", input.string(), disc.string()};
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer reserves terabytes of address space for itself
    if (haveProgram("prlimit")) {
        // Put in front, so that prlimit starts mkdisc under the limit: --as=16777216 bounds its
        // whole address space, and mapping the input or holding it in memory would fail. Without
        // prlimit the wrap runs unlimited and the checks on its result still apply.
        wrap.insert(wrap.begin(), {"prlimit", "--as=" + std::to_string(kLimit)});
    }
#endif
    ProcessOutput wrapped = runProgram(wrap);
    ASSERT_EQ(wrapped.exitCode, 0) << wrapped.err;

    fs::path spliced = scratch / "spliced.m2ts", played = scratch / "played.m2ts";
    ASSERT_EQ(runProgram({"bd_splice", "-p", "0", disc.string(), spliced.string()}).exitCode, 0);
    ProcessOutput play = runQohost({"play", locatorOf(disc, 0), "-o", played.string()});
    ASSERT_EQ(play.exitCode, 0) << play.err;
    // bd_splice and qohost could agree on a title that is cut short; the truth file gives the size
    // independently of both.
    EXPECT_EQ(fs::file_size(played), truthOf(disc).playlist(0).size);
    EXPECT_EQ(fileDifference(played, spliced), "");
    fs::remove(played);

    std::ifstream title(spliced, std::ios::binary), source(input, std::ios::binary);
    uint64_t packets = 0, differing = 0;
    // Walks the input and the title in step, 188 bytes against 192. It stops when either runs out,
    // so the packet count below proves that the title covers the whole input. Anything the title
    // holds after that is not compared here.
    for (char ours[192], theirs[188]; source.read(theirs, sizeof theirs) && title.read(ours, sizeof ours); ++packets) {
        // Differences are counted rather than asserted one by one: over a million packets pass
        // through this loop, and a fault in each would flood the log.
        differing += std::memcmp(ours + 4, theirs, sizeof theirs) != 0;
    }
    EXPECT_EQ(packets, fs::file_size(input) / 188);
    EXPECT_EQ(differing, 0u);
    fs::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Presets, QohostBesideBdSplice, ::testing::ValuesIn(generatedPresets()),
                         [](const auto &info) { return info.param; });

// A UDF image of a disc (mkdisc --iso) plays as bluray:IMAGE.iso, byte for
// byte what bd_splice reads from the folder.
TEST(QohostOnAnImage, PlaysTheImageAsTheFolder)
{
    if (!haveProgram("genisoimage")) {
        GTEST_SKIP() << "genisoimage is not installed";
    }
    fs::path disc = presetDisc("multiclip");
    fs::path scratch = scratchFolder("image");
    fs::path image = scratch / "multiclip.iso";
    mkdisc::writeIsoImage(disc, image);
    fs::path played = scratch / "played.m2ts", spliced = scratch / "spliced.m2ts";
    ASSERT_EQ(runProgram({"bd_splice", "-p", "1", disc.string(), spliced.string()}).exitCode, 0);
    // No playlist is named here, while bd_splice was told to read playlist 1. The test therefore
    // also relies on the plug-in choosing playlist 1 by itself, which the info run below confirms.
    ProcessOutput play = runQohost({"play", "bluray:" + image.string(), "-o", played.string()});
    ASSERT_EQ(play.exitCode, 0) << play.err;
    std::string ours = qo_test::fileText(played), theirs = qo_test::fileText(spliced);
    EXPECT_EQ(ours.size(), truthOf(disc).playlist(1).size);
    EXPECT_TRUE(ours == theirs) << firstDifference(ours, theirs);

    ProcessOutput info = runQohost({"info", "bluray:" + image.string(), "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(json::parse(info.out)["playlist"], 1);
}

// The truth's PES starts of one PID over the whole title, by title offset.
std::map<uint64_t, mkdisc::PesStartTruth> pesStarts(const mkdisc::PlaylistTruth &playlist, uint16_t pid)
{
    // The map is sorted by offset, which lets the seek test find the first start at or after a
    // position with lower_bound and the following one with std::next.
    std::map<uint64_t, mkdisc::PesStartTruth> starts;
    for (const auto &item : playlist.items) {
        for (const auto &stream : item.pes) {
            if (stream.pid == pid) {
                for (const auto &start : stream.starts) {
                    starts[start.offset] = start;
                }
            }
        }
    }
    return starts;
}

// Asked times: on entry points, between them, and near the title's end.
std::vector<int64_t> seekTimesMs(const mkdisc::PlaylistTruth &playlist)
{
    std::vector<int64_t> times;
    for (const auto &item : playlist.items) {
        // Begins at the second entry point and takes every 17th, so 1, 18, 35 and so on: enough
        // spread without a seek for each key frame. An item with fewer than two entry points adds
        // nothing.
        for (size_t i = 1; i < item.entryPoints.size(); i += 17) {
            // Clamped to zero, since a title time ahead of the title's start cannot be asked for.
            int64_t ms = std::max<int64_t>(0, item.entryPoints[i].titleTime / 90);
            times.push_back(ms);
            // 400 ms further on, to ask for a time that is not the entry point itself.
            times.push_back(ms + 400);
        }
    }
    // Half a second before the end, where few or no key frames follow. The title must last longer
    // than that for the time to be valid.
    times.push_back(int64_t(playlist.duration / 90) - 500);
    return times;
}

int64_t widestKeyGapMs(const mkdisc::PlaylistTruth &playlist)
{
    // Measures neighbouring entry points inside each item only; the step from one item to the next
    // is not counted. The result is the tolerance for how far a seek may land from the asked time.
    int64_t widest = 0;
    for (const auto &item : playlist.items) {
        for (size_t i = 1; i < item.entryPoints.size(); ++i) {
            widest = std::max(widest, (item.entryPoints[i].titleTime - item.entryPoints[i - 1].titleTime) / 90);
        }
    }
    return widest;
}

class QohostSeekFrames : public ::testing::TestWithParam<std::string> {};

// The title is played once in full as the reference for bytes, then one seek run takes all the
// asked times. Each frame is checked against the truth file for position, time stamp and length,
// and against the played title for its first packet.
TEST_P(QohostSeekFrames, StartAtTheTruthsPesStarts)
{
    fs::path disc = presetDisc(GetParam());
    mkdisc::Truth truth = truthOf(disc);
    const mkdisc::PlaylistTruth &playlist = truth.playlists.front();
    // The video PID of the first item's clip is used for the whole title, so every item of a
    // preset used here must carry its video under that PID.
    uint16_t videoPid = truth.clip(playlist.items.front().clip).videoPid;
    auto starts = pesStarts(playlist, videoPid);
    ASSERT_FALSE(starts.empty());
    std::string locator = locatorOf(disc, int(playlist.number));

    fs::path scratch = scratchFolder("seekframes-" + GetParam());
    ProcessOutput play = runQohost({"play", locator, "-o", (scratch / "played.m2ts").string()});
    ASSERT_EQ(play.exitCode, 0) << play.err;
    std::string title = qo_test::fileText(scratch / "played.m2ts");

    std::string times;
    for (int64_t ms : seekTimesMs(playlist)) {
        // Adding 1000 and cutting the first digit keeps the leading zeros of the milliseconds:
        // 61005 ms becomes "61", a point and "005" from "1005". Plain 5 would read as half a
        // second.
        times +=
            (times.empty() ? "" : ",") + std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
    }
    ProcessOutput seek = runQohost({"seek", locator, "--at", times, "-o", (scratch / "frames").string(), "--json"});
    ASSERT_EQ(seek.exitCode, 0) << seek.err;
    json rows = json::parse(seek.out)["seeks"];
    // Depends on the playlist alone, so it is worked out once for all rows.
    int64_t keyGapMs = widestKeyGapMs(playlist);
    for (const json &row : rows) {
        SCOPED_TRACE("asked " + row["asked"].get<std::string>());
        ASSERT_EQ(row["seekResult"], 0);
        const json &frame = row["frame"];
        ASSERT_EQ(frame["pid"], videoPid);
        uint64_t startsAt = frame["startsAt"], gatheredAt = frame["gatheredAt"];
        // The frame starts at the first PES start of the PID from where gathering began...
        auto first = starts.lower_bound(gatheredAt);
        // Fatal, because first is dereferenced next. A frame gathered from behind the last PES
        // start has nothing to be compared with.
        ASSERT_NE(first, starts.end());
        EXPECT_EQ(startsAt, first->first);
        EXPECT_EQ(frame["pesPts"], first->second.pts);
        // ...and ends with the packet that starts the next one.
        auto next = std::next(first);
        if (next != starts.end()) {
            // The packet that starts the next PES is part of the frame, hence one source packet
            // more than the distance: starts at 0 and 19200 give 19392. The last start of the
            // title has no next one, and its length is not checked.
            EXPECT_EQ(frame["length"], next->first - first->first + bdmv::kSourcePacketSize);
        }
        std::string bytes = qo_test::fileText(row["file"].get<std::string>());
        ASSERT_GE(bytes.size(), bdmv::kSourcePacketSize);
        // startsAt is an offset into the title, so it indexes the played file directly. The size
        // check above it keeps a short frame file from passing as a shorter match.
        EXPECT_EQ(bytes.substr(0, bdmv::kSourcePacketSize), title.substr(startsAt, bdmv::kSourcePacketSize))
            << "head packet as played";
        EXPECT_LE(std::abs(frame["offsetMs"].get<int64_t>()), keyGapMs) << "landed within one key-frame gap";
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, QohostSeekFrames, ::testing::Values("basic", "multiclip", "seekflag"),
                         [](const auto &info) { return info.param; });

// What the catalogue should say for a clip's stream list: the BDMV codes as
// Blu-ray defines them, in the host's values.
struct Expected {
    json programmes = json::array();
};

// The expectation looks each code accepted here up with at(), which throws for a code without an
// entry. A new code needs a line in the videoCodec table as well.
bool isVideo(uint8_t coding)
{
    return coding == 0x02 || coding == 0x1B || coding == 0xEA;
}
bool isSubtitle(uint8_t coding)
{
    // A coding type that none of the three tests accepts appears in no list of the expectation;
    // its PID still counts towards the highest one.
    return coding == 0x90 || coding == 0x92;
}
bool isAudio(uint8_t coding)
{
    // Kept in step with the audioCodec table, which has an entry for each of these codes.
    return (coding >= 0x03 && coding <= 0x04) || (coding >= 0x80 && coding <= 0x86) || coding == 0xA1 || coding == 0xA2;
}

// Goes over the streams once, filling the video, audio and subtitle members in stream order, then
// appends the core entries to the finished audio list. The result uses the member names of
// qohost's info JSON so that pick() can pair the two.
json expectedProgramme(const mkdisc::ProgrammeTruth &programme)
{
    static const std::map<uint8_t, uint32_t> videoCodec{{0x02, 0}, {0x1B, 4}, {0xEA, 7}};
    static const std::map<uint8_t, uint32_t> audioCodec{{0x03, 45}, {0x04, 0},  {0x80, 289}, {0x81, 3},
                                                        {0x82, 4},  {0x83, 47}, {0x84, 43},  {0x85, 4},
                                                        {0x86, 4},  {0xA1, 43}, {0xA2, 4}};
    static const std::map<uint8_t, std::pair<int, int>> pictureSize{
        {1, {640, 480}},  {2, {720, 576}},   {3, {640, 480}}, {4, {1920, 1080}},
        {5, {1280, 720}}, {6, {1920, 1080}}, {7, {720, 576}}};
    // Codes that a table leaves out are expected as null rather than as an error: rate code 5 has
    // no entry, so a stream with it must show a null fps.
    static const std::map<uint8_t, double> frameRate{{1, 23.976}, {2, 24}, {3, 25}, {4, 29.97}, {6, 50}, {7, 59.94}};
    static const std::map<uint8_t, int> sampleRate{{1, 48000}, {4, 96000}, {5, 192000}, {6, 96000}, {12, 192000}};
    static const std::map<uint8_t, int> channels{{1, 1}, {3, 2}, {6, 6}};
    // A value the catalogue does not know (a code it cannot map) is null.
    auto orNull = [](const auto &table, uint8_t code) {
        auto found = table.find(code);
        return found == table.end() ? json(nullptr) : json(found->second);
    };

    // Video is a single object, or null for a programme without one; audio and subtitles are
    // arrays and stay empty instead.
    json video = nullptr, audio = json::array(), subtitles = json::array();
    int maxPid = 0;
    for (const auto &stream : programme.streams) {
        // Taken over all the streams, including ones that end up in no list, because the made-up
        // PIDs below count on from the highest PID in the programme.
        maxPid = std::max<int>(maxPid, stream.pid);
        if (isVideo(stream.codingType) && video.is_null()) {
            auto size = pictureSize.find(stream.format);
            bool sized = size != pictureSize.end();
            // Only the first video stream gets here; a later one passes through the other branches
            // without effect. An unknown format makes width and height null together.
            video = {{"pid", stream.pid},
                     {"codecId", videoCodec.at(stream.codingType)},
                     {"width", sized ? json(size->second.first) : json(nullptr)},
                     {"height", sized ? json(size->second.second) : json(nullptr)},
                     {"fps", orNull(frameRate, stream.rate)}};
        } else if (isAudio(stream.codingType) && audio.size() < 32) {
            // Each list holds at most 32 entries, and a 33rd audio stream is dropped. subStream
            // starts as null and is filled in below for streams that get a core.
            audio.push_back({{"pid", stream.pid},
                             {"codecId", audioCodec.at(stream.codingType)},
                             {"sampleRate", orNull(sampleRate, stream.rate)},
                             {"channels", orNull(channels, stream.format)},
                             {"language", stream.lang},
                             {"subStream", nullptr},
                             {"madeUp", false}});
        } else if (isSubtitle(stream.codingType) && subtitles.size() < 32) {
            subtitles.push_back(
                {{"pid", stream.pid}, {"kindId", stream.codingType == 0x90 ? 3 : 0}, {"language", stream.lang}});
        }
    }
    // Each TrueHD stream gets an AC-3 core entry behind the list, under a made-up PID.
    for (size_t i = 0; i < audio.size(); ++i) {
        // The size is read anew on each round while cores are being appended. A core has codec 3,
        // so the loop passes over it without giving it a core of its own.
        if (audio[i]["codecId"] == 47 && audio.size() < 32) {
            // A copy, not a reference, since push_back may move the array's elements. The core
            // takes over the sample rate, channels and language of its stream, and a null
            // subStream, as the copy is made before that is set.
            json core = audio[i];
            // With 0x1200 as the programme's highest PID, the first core gets 0x1201 and the next
            // 0x1202. The stream's subStream is set to the same number, which links the two.
            core["pid"] = ++maxPid;
            core["codecId"] = 3;
            core["madeUp"] = true;
            audio[i]["subStream"] = maxPid;
            audio.push_back(core);
        } else if (audio[i]["codecId"] == 47) {
            ++maxPid;
        }
    }
    return {{"video", video}, {"audio", audio}, {"subtitles", subtitles}};
}

// The members of the catalogue that the expectation names.
json pick(const json &actual, const json &expected)
{
    // When the two are not both objects or both arrays, the actual value is returned whole, so a
    // wrong type shows up as a difference instead of being trimmed away.
    if (!actual.is_object() || !expected.is_object()) {
        if (actual.is_array() && expected.is_array()) {
            json picked = json::array();
            for (size_t i = 0; i < actual.size(); ++i) {
                // Elements beyond the expected ones are kept as they are. An actual list that is
                // too long therefore still differs, and a shorter one stays short.
                picked.push_back(i < expected.size() ? pick(actual[i], expected[i]) : actual[i]);
            }
            return picked;
        }
        return actual;
    }
    json picked = json::object();
    for (const auto &[key, value] : expected.items()) {
        // A member that is absent becomes a visible marker in the printed difference. Members the
        // expectation does not name are dropped: {"pid": 1, "x": 2} against {"pid": 1} leaves
        // {"pid": 1}.
        picked[key] = actual.contains(key) ? pick(actual[key], value) : json("(missing)");
    }
    return picked;
}

class QohostCatalogue : public ::testing::TestWithParam<std::string> {};

TEST_P(QohostCatalogue, InfoJsonMatchesTheClipInformation)
{
    fs::path disc = presetDisc(GetParam());
    mkdisc::Truth truth = truthOf(disc);
    const mkdisc::PlaylistTruth &playlist = truth.playlists.front();
    // The expectation is drawn from the clip of the first item, the one at the start of the title.
    const mkdisc::ClipTruth &clip = truth.clip(playlist.items.front().clip);

    ProcessOutput run = runQohost({"info", locatorOf(disc, int(playlist.number)), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json info = json::parse(run.out);
    EXPECT_EQ(info["size"], playlist.size);
    EXPECT_EQ(info["durationMs"], playlist.duration / bdmv::kTicksPerMs);

    json expected = json::array();
    // At most five programmes are expected, so a clip with more must show exactly its first five.
    for (size_t i = 0; i < clip.programmes.size() && i < 5; ++i) {
        expected.push_back(expectedProgramme(clip.programmes[i]));
    }
    json actual = info["programmes"];
    // Compared as indented text, which lets gtest show the lines that differ. Text is stricter
    // than values: a fps of 24 is a double here and prints as 24.0, so the catalogue has to give a
    // floating-point number too.
    EXPECT_EQ(pick(actual, expected).dump(1), expected.dump(1));
}

INSTANTIATE_TEST_SUITE_P(Presets, QohostCatalogue, ::testing::Values("basic", "catalogue", "manystreams"),
                         [](const auto &info) { return info.param; });

// The playable preset's disc, only smaller: the title must still last 3
// minutes to be listed.
fs::path ffmpegDisc()
{
    return cachedDisc("playable-160x90",
                      [](const fs::path &dir) { mkdisc::writePlayablePreset(dir, false, {.picture = "160x90"}); });
}

class QohostWithFfmpeg : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram("ffmpeg") || !haveProgram("ffprobe")) {
            // A skip in SetUp also keeps the body of the test from running, so the tests of this
            // fixture need no check of their own.
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
        }
    }
};

// The log level leaves only errors on standard error, which is what a failure prints. After a
// failed run an empty object is returned, so the parser is not given output that may be broken.
json probe(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"ffprobe", "-v", "error", "-of", "json"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOutput run = runProgram(argv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0 ? json::parse(run.out) : json::object();
}

TEST_F(QohostWithFfmpeg, DecodesThePlayedTitleAndEverySeekFrame)
{
    fs::path disc = ffmpegDisc();
    fs::path scratch = scratchFolder("ffprobe");
    fs::path played = scratch / "played.m2ts";
    ProcessOutput play = runQohost({"play", locatorOf(disc), "-o", played.string()});
    ASSERT_EQ(play.exitCode, 0) << play.err;

    // With -count_frames ffprobe decodes the whole title, so nb_read_frames is the number of
    // pictures that really decoded. ffprobe writes it as a string, hence the stoi below.
    json title = probe({"-count_frames", "-select_streams", "v", "-show_entries",
                        "stream=codec_name,width,height,nb_read_frames", played.string()});
    ASSERT_EQ(title["streams"].size(), 1u);
    EXPECT_EQ(title["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(title["streams"][0]["width"], 160);
    int frames = std::stoi(title["streams"][0]["nb_read_frames"].get<std::string>());
    // 181 * 24000 / 1001 is 4339 in whole numbers; about one second of pictures is allowed to be
    // missing, which puts the bound at 4315.
    EXPECT_GE(frames, 181 * 24000 / 1001 - 24) << "every picture of 181 s at 23.976 fps decodes";

    fs::path sheet = scratch / "sheet.png";
    ProcessOutput seek = runQohost({"seek", locatorOf(disc), "--at", "30,1:30,2:30", "-o",
                                    (scratch / "frames").string(), "--thumbs", sheet.string(), "--json"});
    ASSERT_EQ(seek.exitCode, 0) << seek.err;
    json seeks = json::parse(seek.out)["seeks"];
    for (const json &row : seeks) {
        SCOPED_TRACE("asked " + row["asked"].get<std::string>());
        EXPECT_LE(std::abs(row["frame"]["offsetMs"].get<int64_t>()), 1001) << "key frames are 1.001 s apart";
        // The interval ends after one packet, so the very first packet of the gathered file has to
        // yield a picture by itself. It can only do so if the file starts with a complete key
        // frame.
        json picture = probe({"-select_streams", "v", "-read_intervals", "%+#1", "-show_entries",
                              "frame=key_frame,pict_type", row["file"].get<std::string>()});
        ASSERT_FALSE(picture["frames"].empty());
        EXPECT_EQ(picture["frames"][0]["key_frame"], 1);
        EXPECT_EQ(picture["frames"][0]["pict_type"], "I");
    }
    // The stream on standard output, straight into ffprobe (which may stop
    // reading early: qohost then ends quietly by SIGPIPE).
    ProcessOutput piped = runProgram({"bash", "-c",
                                      "'" + std::string(QOHOST_PATH) + "' play '" + locatorOf(disc) +
                                          "' -o - | ffprobe -v error -of json "
                                          "-show_entries stream=codec_name -"});
    // Without pipefail the status is that of ffprobe, the last command in the pipe, so qohost's
    // end by SIGPIPE does not count. The next check makes sure that qohost printed no line about
    // it.
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err.find("qohost:"), std::string::npos) << piped.err;
    // A set, because the order of the streams does not matter here, only which codecs are present.
    std::set<std::string> codecs;
    json probed = json::parse(piped.out);
    for (const json &stream : probed["streams"]) {
        codecs.insert(stream["codec_name"].get<std::string>());
    }
    EXPECT_EQ(codecs, (std::set<std::string>{"h264", "ac3"})) << piped.out;

    // Three 320 x 180 cells in one row, 4 pixels apart and from the edges.
    json png = probe({"-show_entries", "stream=width,height", sheet.string()});
    ASSERT_EQ(png["streams"].size(), 1u);
    // Three cells, two gaps and two edges: 960 + 8 + 8 is 976 pixels across, and 180 + 8 is 188
    // down.
    EXPECT_EQ(png["streams"][0]["width"], 3 * 320 + 2 * 4 + 2 * 4);
    EXPECT_EQ(png["streams"][0]["height"], 180 + 2 * 4);
}

// A plain transport stream of 188-byte packets, as ffmpeg writes by
// default, made a disc: every packet gains an arrival time from the PCR, and
// the title plays through the plug-in as bd_splice reads it, and decodes.
TEST_F(QohostWithFfmpeg, APlainTransportStreamBecomesADiscThatPlaysAsBdSpliceReadsIt)
{
    fs::path scratch = scratchFolder("plain-ts");
    fs::path ts = scratch / "plain.ts";
    mkdisc::writePlayableStream(ts, {.picture = "320x240", .seconds = 8, .sourcePackets = false});
    const std::string source = qo_test::fileText(ts);
    // Whole packets only: the loop below addresses packet i by its position in both files.
    ASSERT_EQ(source.size() % 188, 0u);
    fs::path disc = scratch / "disc";
    mkdisc::writeDisc(mkdisc::wrapDescription(ts, {}), disc);

    // The clip: the packets unchanged behind headers whose arrival times run
    // with the programme clock, equal to it where a packet carries a PCR.
    const std::string clip = qo_test::fileText(disc / "BDMV" / "STREAM" / "00001.m2ts");
    const size_t packets = source.size() / bdmv::kTransportPacketSize;
    // The clip may be longer than the input's packets need. Whatever follows them is not looked at
    // here, but it does take part in the comparison with bd_splice.
    ASSERT_GE(clip.size(), packets * bdmv::kSourcePacketSize);
    uint32_t previous = 0;
    size_t pcrs = 0;
    for (size_t i = 0; i < packets; ++i) {
        const auto *header = reinterpret_cast<const uint8_t *>(clip.data() + i * bdmv::kSourcePacketSize);
        ASSERT_EQ(clip.compare(i * bdmv::kSourcePacketSize + bdmv::kSourcePacketHeaderSize, bdmv::kTransportPacketSize,
                               source, i * bdmv::kTransportPacketSize, bdmv::kTransportPacketSize),
                  0)
            << "packet " << i;
        // The top two bits of the header are not part of the arrival time, so they are masked off;
        // the other 30 are read with the highest byte first.
        const uint32_t ats = ((header[0] & 0x3Fu) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        // 30 bits of a 27 MHz clock wrap after about 39.8 s. The check expects no wrap within
        // these 8 seconds, so a longer stream would need one allowed for.
        EXPECT_GE(ats, previous) << "packet " << i;
        previous = ats;
        const uint8_t *tsp = header + 4;
        // A PCR is present only if the packet has an adaptation field (0x20), the field is long
        // enough for its flags byte and the six PCR bytes, and the PCR flag (0x10) is set. Testing
        // the length first keeps payload from being read as flags.
        if ((tsp[3] & 0x20) && tsp[4] >= 7 && (tsp[5] & 0x10)) {
            const uint64_t base = (uint64_t(tsp[6]) << 25) | (uint64_t(tsp[7]) << 17) | (uint64_t(tsp[8]) << 9) |
                                  (uint64_t(tsp[9]) << 1) | (tsp[10] >> 7);
            // The 33-bit base counts at 90 kHz and the 9-bit extension at 27 MHz, 300 to one: base
            // 90000 with extension 0 is 27000000, one second.
            const uint64_t pcr = base * 300 + (((tsp[10] & 1u) << 8) | tsp[11]);
            // Only the low 30 bits fit in the header, so the PCR is cut to the same width before
            // the two are compared.
            EXPECT_EQ(ats, pcr & 0x3FFFFFFF) << "packet " << i;
            ++pcrs;
        }
    }
    // Shows that the comparison inside the loop really ran, and on more than one point of the
    // clock.
    EXPECT_GE(pcrs, 2u);

    fs::path spliced = scratch / "spliced.m2ts", played = scratch / "played.m2ts";
    ASSERT_EQ(runProgram({"bd_splice", "-p", "0", disc.string(), spliced.string()}).exitCode, 0);
    ProcessOutput play = runQohost({"play", locatorOf(disc, 0), "-o", played.string()});
    ASSERT_EQ(play.exitCode, 0) << play.err;
    const std::string theirs = qo_test::fileText(spliced), ours = qo_test::fileText(played);
    EXPECT_TRUE(ours == theirs) << firstDifference(ours, theirs);
    ProcessOutput decode = runProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", played.string(), "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    // ffmpeg can meet damaged data, report it and still exit with 0, so silence at the error level
    // is asked for as well.
    EXPECT_EQ(decode.err, "");
}

// info's JSON joins ffprobe's: each stream of the played title carries
// ffprobe's codec_name under ffprobe's id.
TEST_F(QohostWithFfmpeg, InfoNamesEveryStreamAsFfprobeDoes)
{
    for (const fs::path &disc : {presetDisc("basic"), ffmpegDisc()}) {
        SCOPED_TRACE(disc.filename().string());
        // The folder is named after the disc, which keeps the two rounds of the loop apart.
        fs::path played = scratchFolder("ffprobe-names-" + disc.filename().string()) / "title.m2ts";
        ProcessOutput play = runQohost({"play", locatorOf(disc), "-o", played.string()});
        ASSERT_EQ(play.exitCode, 0) << play.err;
        std::map<std::string, std::string> theirs; // id, codec_name
        const json probed = probe({"-show_streams", played.string()});
        for (const json &stream : probed["streams"]) {
            // ffprobe leaves codec_name out for a stream whose codec it does not know; there is
            // then no name to compare.
            if (stream.contains("codec_name")) {
                // The id is joined as text, so info has to write its ids in the same form as
                // ffprobe.
                theirs[stream["id"].get<std::string>()] = stream["codec_name"].get<std::string>();
            }
        }
        json info = json::parse(runQohost({"info", locatorOf(disc), "--json"}).out);
        size_t named = 0;
        for (const json &programme : info["programmes"]) {
            // Video is one value and the other two are arrays; gathered in one list, they all go
            // through the same check. A programme without video contributes a null, which the loop
            // passes over.
            std::vector<json> streams{programme["video"]};
            streams.insert(streams.end(), programme["audio"].begin(), programme["audio"].end());
            streams.insert(streams.end(), programme["subtitles"].begin(), programme["subtitles"].end());
            for (const json &stream : streams) {
                if (stream.is_null() || stream["codec_name"].is_null()) {
                    continue;
                }
                const std::string id = stream["id"];
                // Checked before the lookup, because theirs[id] would add an empty entry for an
                // unknown id and so change the size compared after the loop.
                ASSERT_TRUE(theirs.count(id)) << id << " is not among ffprobe's streams";
                EXPECT_EQ(stream["codec_name"], theirs[id]) << id;
                ++named;
            }
        }
        // The loop proves that each stream info names is one of ffprobe's. Equal counts add the
        // other direction, that none of ffprobe's streams goes unnamed.
        EXPECT_EQ(named, theirs.size());
    }
}

} // namespace
