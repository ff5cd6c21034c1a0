// SPDX-License-Identifier: LGPL-2.1-or-later
// Damaged discs made by the generator (missing index, movie object,
// playlist, clip information or clip files; empty, short and truncated
// clips; garbage playlists, clip information and clips; sync bytes broken
// everywhere; junk that shifts the packets off their units), each played as
// the host plays it through real libbluray: find-stream, raw reads to the
// end, time seeks with their seek frames, a byte seek, close. Each disc
// either fails to open with -1 and leaves nothing behind, or plays what it
// can and ends with -2 within a bound. Every session runs under a time
// limit, so a hang fails its case like a crash does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bdmv_units.h"
#include "alloc_fault.h"
#include "disc_count.h"
#include "file_bytes.h"
#include "loaded_plugin.h"
#include "mkdisc.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using qo_test::demuxer;
using qo_test::hostProtocol;

constexpr QO_U32 kChunk = 0x12000;
constexpr unsigned kSessionSeconds = 120; // per disc; under emulation too

enum class Outcome { Plays, Refused, Either };

struct DamagedDisc {
    const char *name;
    const char *preset;
    const char *query; // behind the path
    std::function<void(const fs::path &)> damage;
    Outcome expected;
};

void writeFile(const fs::path &p, const std::vector<uint8_t> &bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const char kClip[] = "BDMV/STREAM/00001.m2ts";
const char kClipInfo[] = "BDMV/CLIPINF/00001.clpi";
const char kPlaylist[] = "BDMV/PLAYLIST/00001.mpls";

auto removeFile(const char *file)
{
    return [file](const fs::path &dir) { fs::remove(dir / file); };
}

auto truncateTo(const char *file, uintmax_t size)
{
    return [file, size](const fs::path &dir) { fs::resize_file(dir / file, size); };
}

// The file's bytes replaced by noise of the same length, its first 8 bytes
// (the type marker) kept or not.
auto garbage(const char *file, bool keepMarker)
{
    return [file, keepMarker](const fs::path &dir) {
        auto bytes = qo_test::fileBytes(dir / file);
        std::mt19937 noise(1234);
        for (size_t i = keepMarker ? 8 : 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(noise());
        }
        writeFile(dir / file, bytes);
    };
}

void breakEverySync(const fs::path &dir)
{
    auto bytes = qo_test::fileBytes(dir / kClip);
    for (size_t at = bdmv::kSourcePacketHeaderSize; at < bytes.size(); at += bdmv::kSourcePacketSize) {
        bytes[at] = 0x00;
    }
    writeFile(dir / kClip, bytes);
}

const DamagedDisc kDiscs[] = {
    {"sync-and-junk", "damaged", "?playlist=1", nullptr, Outcome::Plays},
    {"truncated-mid-packet", "damaged", "?playlist=2", nullptr, Outcome::Plays},
    {"no-index", "basic", "?", removeFile("BDMV/index.bdmv"), Outcome::Either},
    {"no-movie-object", "basic", "?", removeFile("BDMV/MovieObject.bdmv"), Outcome::Either},
    {"no-playlist", "basic", "?playlist=1", removeFile(kPlaylist), Outcome::Refused},
    {"no-clip-info", "basic", "?playlist=1", removeFile(kClipInfo), Outcome::Refused},
    {"no-clip", "basic", "?playlist=1", removeFile(kClip), Outcome::Refused},
    {"empty-clip", "basic", "?playlist=1", truncateTo(kClip, 0), Outcome::Refused},
    {"clip-shorter-than-a-unit", "basic", "?playlist=1", truncateTo(kClip, 1000), Outcome::Refused},
    {"clip-cut-at-a-unit", "basic", "?playlist=1", truncateTo(kClip, bdmv::kAlignedUnitSize * 100), Outcome::Plays},
    {"clip-cut-mid-packet", "basic", "?", truncateTo(kClip, 777777), Outcome::Plays},
    {"garbage-playlist", "basic", "?playlist=1", garbage(kPlaylist, false), Outcome::Refused},
    {"garbage-playlist-body", "basic", "?playlist=1", garbage(kPlaylist, true), Outcome::Either},
    {"garbage-clip-info", "basic", "?playlist=1", garbage(kClipInfo, false), Outcome::Either},
    {"garbage-clip-info-body", "basic", "?playlist=1", garbage(kClipInfo, true), Outcome::Refused},
    // libbluray 1.3.4 dereferences the missing clip information of these in
    // its seeks; the plug-in must refuse the playlist.
    {"truncated-clip-info", "basic", "?playlist=1", truncateTo(kClipInfo, 80), Outcome::Refused},
    {"garbage-clip", "basic", "?playlist=1", garbage(kClip, false), Outcome::Either},
    {"sync-broken-everywhere", "basic", "?playlist=1", breakEverySync, Outcome::Either},
    {"misaligned-clip", "basic", "?playlist=1",
     [](const fs::path &dir) {
         // 100 bytes of junk after packet 3000, the unit left longer: every
         // packet behind it stands off its 6144-byte unit.
         auto bytes = qo_test::fileBytes(dir / kClip);
         bytes.insert(bytes.begin() + 3000 * bdmv::kSourcePacketSize, 100, 0xA5);
         writeFile(dir / kClip, bytes);
     },
     Outcome::Plays},
};

void PrintTo(const DamagedDisc &disc, std::ostream *os)
{
    *os << disc.name;
}

// What a session in the child reports back.
struct Report {
    int findStream = 1;
    int reads = 0;
    bool ended = false;
    long long delivered = 0; // raw bytes of the straight play to the end
    long long titleSize = 0;
    int seekFrames = 0;
    long liveBlocks = 0;
    int discsOpen = 0;
    int titleInfos = 0;
    int strayCloses = 0;
    char problem[160] = {0};
};

void note(Report &r, const std::string &what)
{
    if (r.problem[0] == '\0') {
        std::snprintf(r.problem, sizeof r.problem, "%s", what.c_str());
    }
}

void playSession(const std::string &locator, Report &r)
{
    const auto &d = demuxer();
    QO_HANDLE h = 0;
    if (d.fmt_open(locator.c_str(), hostProtocol(), &h) != 0) {
        note(r, "fmt_open failed");
        return;
    }
    r.findStream = d.fmt_find_stream(h, nullptr);
    QO_FORMAT_FILE_INFO_S info{};
    d.fmt_getinfo(h, &info);
    r.titleSize = info.s64FileSize;
    auto read = [&](QO_U32 capacity) {
        QO_FORMAT_FRAME_S frame{};
        QO_S32 result = d.fmt_read(h, &frame);
        if (result == 0) {
            if (frame.pu8Addr == nullptr || frame.u32Len > capacity) {
                note(r, "a frame of " + std::to_string(frame.u32Len) + " bytes");
            }
            if (frame.eType == QO_FORMAT_DATA_RAW && !r.ended) {
                r.delivered += frame.u32Len;
            } else if (frame.eType == QO_FORMAT_DATA_VID) {
                ++r.seekFrames;
            }
            d.fmt_free(h, &frame);
        } else if (result != -2) {
            note(r, "a read answered " + std::to_string(result));
        }
        return result;
    };
    if (r.findStream == 0) {
        const long long bound = info.s64FileSize / kChunk + 64;
        for (long long i = 0; i <= bound; ++i) {
            ++r.reads;
            if (read(kChunk) == -2) {
                r.ended = true;
                break;
            }
        }
        if (r.delivered > info.s64FileSize) {
            note(r, "more bytes than the title holds");
        }
        QO_S32 video = info.astProgramInfo[0].stVidStream.s32StreamIndex;
        for (QO_S64 ms : {QO_S64{10000}, info.s64Duration / 2, info.s64Duration - 1, info.s64Duration + 5000}) {
            QO_S32 seek = d.fmt_seek_pts(h, video, ms, QO_FORMAT_AVSEEK_FLAG_NORMAL);
            if (seek != 0 && seek != -1) {
                note(r, "a time seek answered " + std::to_string(seek));
            }
            read(0x100000);
            read(kChunk);
        }
        QO_S64 middle = info.s64FileSize / 2;
        if (d.fmt_seek_pos(h, middle - middle % bdmv::kSourcePacketSize, 0) < -1) {
            note(r, "a byte seek answered below -1");
        }
        read(kChunk);
    }
    if (d.fmt_close(h) != 0) {
        note(r, "fmt_close failed");
    }
}

class DamagedDiscTest : public ::testing::TestWithParam<DamagedDisc> {
protected:
    static void SetUpTestSuite()
    {
        qo_test::plugin();
        ASSERT_TRUE(alloc_fault::watchLibrary("libbluraydemuxer"));
    }
    static const fs::path &root()
    {
        static const qo_test::TempFolder folder("qo-damaged");
        return folder.path();
    }
};

TEST_P(DamagedDiscTest, FailsCleanlyOrPlaysToTheEnd)
{
    const DamagedDisc &disc = GetParam();
    fs::path dir = root() / disc.name;
    mkdisc::writePreset(disc.preset, dir);
    if (disc.damage) {
        disc.damage(dir);
    }
    std::string locator = "bluray:" + dir.string() + disc.query;

    // One disc per process (CTest runs every case on its own), so a crash
    // shows as this case's failure; a hang ends it with SIGALRM. (No fork:
    // forked children die at once under qemu-arm.)
    std::printf("[ damaged ] %s: session on %s\n", disc.name, locator.c_str());
    std::fflush(stdout);
    long blocksBefore = alloc_fault::live();
    int discsBefore = disc_count::discsOpen();
    int infosBefore = disc_count::titleInfosAlive();
    int strayBefore = disc_count::strayCloses();
    alarm(kSessionSeconds);
    Report r;
    playSession(locator, r);
    alarm(0);
    r.liveBlocks = alloc_fault::live() - blocksBefore;
    r.discsOpen = disc_count::discsOpen() - discsBefore;
    r.titleInfos = disc_count::titleInfosAlive() - infosBefore;
    r.strayCloses = disc_count::strayCloses() - strayBefore;

    EXPECT_STREQ(r.problem, "") << disc.name;
    EXPECT_EQ(r.liveBlocks, 0) << disc.name << ": plug-in blocks left behind";
    EXPECT_EQ(r.discsOpen, 0) << disc.name << ": a disc left open";
    EXPECT_EQ(r.titleInfos, 0) << disc.name << ": title information not released";
    EXPECT_EQ(r.strayCloses, 0) << disc.name << ": a disc closed twice or never opened";
    EXPECT_TRUE(r.findStream == 0 || r.findStream == -1) << r.findStream;
    if (r.findStream == 0) {
        EXPECT_TRUE(r.ended) << disc.name << ": reads did not end within the title's size";
    }
    if (disc.expected == Outcome::Plays) {
        EXPECT_EQ(r.findStream, 0) << disc.name << " should play";
    } else if (disc.expected == Outcome::Refused) {
        EXPECT_EQ(r.findStream, -1) << disc.name << " should be refused";
    }
    std::printf("[ damaged ] %-26s %s, %lld of %lld bytes in %d reads, %d seek frames\n", disc.name,
                r.findStream == 0 ? "played" : "refused", r.delivered, r.titleSize, r.reads, r.seekFrames);
    RecordProperty("outcome", r.findStream == 0 ? "played" : "refused");
}

INSTANTIATE_TEST_SUITE_P(Corpus, DamagedDiscTest, ::testing::ValuesIn(kDiscs), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
});

} // namespace
