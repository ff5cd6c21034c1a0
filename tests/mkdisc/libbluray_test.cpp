// SPDX-License-Identifier: LGPL-2.1-or-later
// Generated discs as real libbluray sees them: what it lists, sizes, seeks
// and reads must match the truth file.
#include <gtest/gtest.h>

#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>
#include <libbluray/log_control.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bdmv_units.h"
#include "disc_helpers.h"
#include "title_read.h"

using namespace mkdisc_test;
using mkdisc::kPacketSize;

namespace {

// Opens the generated discs with libbluray and holds its answers against the truth. Tests take a
// shared disc from presetDisc but open a BLURAY handle of their own, select a playlist through
// openPlaylist and then query, seek or read; positions and filter state live in that handle, so
// the order of calls within a test matters. The parameterised tests run over the presets, and the
// later ones pin down behaviour a single preset was made for, above all how libbluray drops
// damaged units and blanks PIDs until a proper PES start.
constexpr size_t kUnitBytes = bdmv::kAlignedUnitSize;
// Ticks of the 90 kHz clock, in which libbluray's interface gives its times.
constexpr uint64_t kSecond = bdmv::kClockHz;

// Lets BdPtr close the disc on every way out of a test, a failed ASSERT included. Title and clip
// info are separate objects that have to be freed with their own calls.
struct BdClose {
    void operator()(BLURAY *bd) const { bd_close(bd); }
};
using BdPtr = std::unique_ptr<BLURAY, BdClose>;

BdPtr openDisc(const Disc &disc)
{
    return BdPtr(bd_open(disc.dir.c_str(), nullptr));
}

BdPtr openPlaylist(const Disc &disc, uint32_t playlist)
{
    BdPtr bd = openDisc(disc);
    // A playlist that cannot be selected also ends in a null pointer, so callers need only one
    // ASSERT for both failures.
    if (bd && !bd_select_playlist(bd.get(), playlist)) {
        bd.reset();
    }
    return bd;
}

bool undamaged(const mkdisc::ClipTruth &clip)
{
    // truncatedTo is negative when the file was not cut.
    return clip.damage.badSyncPackets.empty() && clip.damage.junk.empty() && clip.damage.truncatedTo < 0;
}

// A straight read equals the clip files when nothing gets filtered: every
// item covers all PTS of its clip, no start is marked by priority or error.
bool readsUnfiltered(const Disc &disc, const mkdisc::PlaylistTruth &pl)
{
    for (const auto &item : pl.items) {
        const auto &clip = disc.truth.clip(item.clip);
        // With an in time behind the first PTS or an out time before the end, libbluray filters
        // packets at the edges, and the result no longer equals the file.
        if (!undamaged(clip) || item.inTime > clip.firstPts || item.outTime < clip.endPts) {
            return false;
        }
        for (const auto &pid : item.pes) {
            for (const auto &start : pid.starts) {
                // A single start with another mark is enough: its PID can be blanked until a
                // normal start comes.
                if (start.mark != "start") {
                    return false;
                }
            }
        }
    }
    return true;
}

class PresetTest : public testing::TestWithParam<const char *> {
protected:
    // presetDisc keeps the disc, so repeated calls return the same object and write nothing.
    const Disc &disc() const { return presetDisc(GetParam()); }
};

// The video of title 1: the first clip of the lowest playlist.
const mkdisc::StreamAttributes &firstTitleVideo(const mkdisc::Truth &truth)
{
    const auto &clip = truth.clip(truth.playlists.front().items.front().clip);
    for (const auto &prog : clip.programmes) {
        for (const auto &s : prog.streams) {
            // The stream is found by the PID of the entry-point map, so its position in the
            // programme does not matter.
            if (s.pid == clip.videoPid) {
                return s;
            }
        }
    }
    throw std::logic_error("no video of the entry-point map");
}

// libbluray's critical messages while the test runs: what it complains of.
class LibraryComplaints {
public:
    // Messages left from an earlier test are cleared before the handler is installed. The object
    // must exist before the disc is opened, or complaints from bd_open are missed.
    LibraryComplaints()
    {
        said().clear();
        bd_set_debug_mask(DBG_CRIT);
        // The handler is a plain function pointer without user data, so the lambda cannot capture
        // the object. The text is therefore static, and only one collector can be used at a time.
        bd_set_debug_handler([](const char *text) { said() += text; });
    }
    // Without this the handler would go on collecting messages of later tests.
    ~LibraryComplaints() { bd_set_debug_handler(nullptr); }
    const std::string &text() const { return said(); }

private:
    static std::string &said()
    {
        static std::string text;
        return text;
    }
};

TEST_P(PresetTest, OpensAsBluRayWithOneTitlePerPlaylist)
{
    BdPtr bd = openDisc(disc());
    ASSERT_TRUE(bd);
    const BLURAY_DISC_INFO *info = bd_get_disc_info(bd.get());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->bluray_detected);
    EXPECT_TRUE(info->first_play_supported);
    EXPECT_TRUE(info->top_menu_supported);
    EXPECT_EQ(info->num_hdmv_titles, disc().truth.playlists.size());
    // TITLES_ALL with a minimum length of 0 leaves short and duplicate titles in, so the count
    // must equal the number of playlists.
    EXPECT_EQ(bd_get_titles(bd.get(), TITLES_ALL, 0), disc().truth.playlists.size());
    // The index names the format and frame rate of title 1's video.
    EXPECT_EQ(info->video_format, firstTitleVideo(disc().truth).format);
    EXPECT_EQ(info->frame_rate, firstTitleVideo(disc().truth).rate);
}

TEST_P(PresetTest, TitleSizeDurationAndChaptersMatchTruth)
{
    for (const auto &pl : disc().truth.playlists) {
        SCOPED_TRACE("playlist " + std::to_string(pl.number));
        BdPtr bd = openPlaylist(disc(), pl.number);
        ASSERT_TRUE(bd);
        EXPECT_EQ(bd_get_title_size(bd.get()), pl.size);
        // The caller owns the returned info and frees it at the end of each round.
        BLURAY_TITLE_INFO *ti = bd_get_playlist_info(bd.get(), pl.number, 0);
        ASSERT_NE(ti, nullptr);
        EXPECT_EQ(ti->duration, pl.duration);
        ASSERT_EQ(ti->chapter_count, pl.chapters.size());
        for (size_t i = 0; i < pl.chapters.size(); ++i) {
            EXPECT_EQ(ti->chapters[i].start, pl.chapters[i].time) << "chapter " << i;
            EXPECT_EQ(ti->chapters[i].offset, pl.chapters[i].offset) << "chapter " << i;
        }
        ASSERT_EQ(ti->clip_count, pl.items.size());
        for (size_t i = 0; i < pl.items.size(); ++i) {
            // Packet ranges are half-open, so the count is the plain difference: packets 64 up to
            // 640 make 576.
            EXPECT_EQ(ti->clips[i].pkt_count, pl.items[i].endPacket - pl.items[i].startPacket) << "item " << i;
            EXPECT_EQ(ti->clips[i].in_time, pl.items[i].inTime) << "item " << i;
            EXPECT_EQ(ti->clips[i].out_time, pl.items[i].outTime) << "item " << i;
        }
        bd_free_title_info(ti);
    }
}

TEST_P(PresetTest, ClipInfoListsProgrammesAndStreamsInOrder)
{
    for (const auto &pl : disc().truth.playlists) {
        BdPtr bd = openPlaylist(disc(), pl.number);
        ASSERT_TRUE(bd);
        for (unsigned ref = 0; ref < pl.items.size(); ++ref) {
            const auto &clip = disc().truth.clip(pl.items[ref].clip);
            SCOPED_TRACE("playlist " + std::to_string(pl.number) + " clip " + std::to_string(clip.number));
            // ref is the play item's index in the selected playlist, not the clip number, so a
            // clip used by two items is checked twice.
            CLPI_CL *cl = bd_get_clpi(bd.get(), ref);
            ASSERT_NE(cl, nullptr);
            EXPECT_EQ(cl->clip.num_source_packets, clip.packets);
            // The entry-point map covers one PID only, the clip's video.
            ASSERT_EQ(cl->cpi.num_stream_pid, 1);
            EXPECT_EQ(cl->cpi.entry[0].pid, clip.videoPid);
            ASSERT_EQ(cl->program.num_prog, clip.programmes.size());
            // Programmes and streams are compared index by index, so their order is part of what
            // is checked.
            for (size_t p = 0; p < clip.programmes.size(); ++p) {
                const auto &want = clip.programmes[p];
                const CLPI_PROG &got = cl->program.progs[p];
                EXPECT_EQ(got.program_map_pid, want.pmtPid);
                ASSERT_EQ(got.num_streams, want.streams.size());
                for (size_t s = 0; s < want.streams.size(); ++s) {
                    const auto &w = want.streams[s];
                    const CLPI_PROG_STREAM &g = got.streams[s];
                    SCOPED_TRACE("stream " + std::to_string(s));
                    EXPECT_EQ(g.pid, w.pid);
                    EXPECT_EQ(g.coding_type, w.codingType);
                    EXPECT_EQ(g.format, w.format);
                    EXPECT_EQ(g.rate, w.rate);
                    EXPECT_EQ(g.aspect, w.aspect);
                    EXPECT_EQ(g.oc_flag, w.ocFlag);
                    EXPECT_EQ(g.char_code, w.charCode);
                    // libbluray keeps the language as a terminated byte array, hence the
                    // comparison as C strings.
                    EXPECT_STREQ(reinterpret_cast<const char *>(g.lang), w.lang.c_str());
                }
            }
            bd_free_clpi(cl);
        }
    }
}

// bd_seek_time lands on the entry point at or before the tick; bd_seek on
// the entry point at or before the byte.
TEST_P(PresetTest, SeeksLandOnEntryPointsOfTheTruth)
{
    for (const auto &pl : disc().truth.playlists) {
        SCOPED_TRACE("playlist " + std::to_string(pl.number));
        BdPtr bd = openPlaylist(disc(), pl.number);
        ASSERT_TRUE(bd);
        for (const auto &item : pl.items) {
            for (size_t e = 0; e < item.entryPoints.size(); ++e) {
                // titleTime is signed: an item that starts between two entry points has its first
                // one before the item's own start, which can be before the title's start as well.
                const auto &ep = item.entryPoints[e];
                // An entry point timed before its item's in time belongs to the item before.
                if (ep.titleTime >= int64_t(item.titleTime) && ep.titleTime > 0 &&
                    uint64_t(ep.titleTime) < pl.duration) {
                    ASSERT_EQ(bd_seek_time(bd.get(), uint64_t(ep.titleTime)), int64_t(ep.offset)) << "entry " << e;
                }
                // The byte seek below aims one packet and 7 bytes behind the entry point. With
                // ep.offset 6144 the target is 6343, so a following entry point at 6336 would be
                // the right answer instead; one at 6528 does not interfere.
                const bool nextIsNear =
                    e + 1 < item.entryPoints.size() && item.entryPoints[e + 1].offset <= ep.offset + kPacketSize;
                if (!nextIsNear) {
                    // The 7 extra bytes put the target inside a packet, so the seek must also cope
                    // with offsets that are not packet starts.
                    ASSERT_EQ(bd_seek(bd.get(), ep.offset + kPacketSize + 7), int64_t(ep.offset)) << "entry " << e;
                }
            }
        }
    }
}

// A class of its own so that these tests can run over a different list of presets than PresetTest.
class StraightReadTest : public PresetTest {};

TEST_P(StraightReadTest, DeliversTheClipFiles)
{
    // Playlists that get filtered are skipped; the count makes sure that at least one was really
    // compared.
    int checked = 0;
    for (const auto &pl : disc().truth.playlists) {
        if (!readsUnfiltered(disc(), pl)) {
            continue;
        }
        SCOPED_TRACE("playlist " + std::to_string(pl.number));
        BdPtr bd = openPlaylist(disc(), pl.number);
        ASSERT_TRUE(bd);
        const auto got = readTitle(bd.get());
        const auto want = expectedTitleBytes(disc(), pl);
        ASSERT_EQ(got.size(), pl.size);
        EXPECT_TRUE(got == want);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// A player starts a title at its first byte or its first moment, as ffmpeg's
// bluray: protocol does: libbluray finds an entry point there and says nothing.
TEST_P(StraightReadTest, StartingATitleDrawsNoComplaint)
{
    const LibraryComplaints complaints;
    for (const auto &pl : disc().truth.playlists) {
        SCOPED_TRACE("playlist " + std::to_string(pl.number));
        BdPtr bd = openDisc(disc());
        ASSERT_TRUE(bd);
        bd_get_titles(bd.get(), TITLES_ALL, 0); // as players do before they choose
        ASSERT_TRUE(bd_select_playlist(bd.get(), pl.number));
        // A start by byte position, followed by one unit of data.
        EXPECT_EQ(bd_seek(bd.get(), 0), 0);
        std::vector<uint8_t> unit(kUnitBytes);
        EXPECT_EQ(bd_read(bd.get(), unit.data(), int(unit.size())), int(kUnitBytes));
        // The same start by time. The read before has moved the position, so this really has to go
        // back.
        bd_seek_time(bd.get(), 0);
        EXPECT_EQ(bd_read(bd.get(), unit.data(), int(unit.size())), int(kUnitBytes));
    }
    EXPECT_EQ(complaints.text(), "");
}

// These tests look only at listings and entry points, so the damaged preset can take part.
INSTANTIATE_TEST_SUITE_P(Presets, PresetTest,
                         testing::Values("basic", "titles", "multiclip", "catalogue", "manystreams", "damaged",
                                         "seekflag"));
// The damaged preset's reads are filtered; its own tests say how.
INSTANTIATE_TEST_SUITE_P(Presets, StraightReadTest,
                         testing::Values("basic", "titles", "multiclip", "catalogue", "manystreams", "seekflag"));

TEST(TitlesPreset, RelevantTitlesOfAtLeast180sDropTheShortAndTheDuplicate)
{
    const Disc &disc = presetDisc("titles");
    BdPtr bd = openDisc(disc);
    ASSERT_TRUE(bd);
    // The minimum length is in seconds, and TITLES_RELEVANT also removes repeated titles.
    const uint32_t count = bd_get_titles(bd.get(), TITLES_RELEVANT, 180);
    ASSERT_EQ(count, 3u);
    std::set<uint32_t> listed;
    for (uint32_t i = 0; i < count; ++i) {
        // i counts within the filtered list, so the playlist number has to be taken from the info.
        BLURAY_TITLE_INFO *ti = bd_get_title_info(bd.get(), i, 0);
        ASSERT_NE(ti, nullptr);
        listed.insert(ti->playlist);
        EXPECT_EQ(ti->duration, disc.truth.playlist(ti->playlist).duration);
        bd_free_title_info(ti);
    }
    EXPECT_EQ(listed.count(0), 0u); // 120 s
    EXPECT_EQ(listed.count(2), 1u);
    EXPECT_EQ(listed.count(800), 1u);
    EXPECT_EQ(listed.count(1) + listed.count(3), 1u); // which of the two depends on directory order
    EXPECT_EQ(disc.truth.playlist(3).duplicateOf, 1);
    // Equal duration alone does not make a duplicate: playlist 2 lasts as long as playlist 1 and
    // is still listed.
    EXPECT_EQ(disc.truth.playlist(1).duration, disc.truth.playlist(2).duration);
}

TEST(ManyStreamsPreset, PlaylistAndClipKeepEveryStream)
{
    const Disc &disc = presetDisc("manystreams");
    BdPtr bd = openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    BLURAY_TITLE_INFO *ti = bd_get_playlist_info(bd.get(), 1, 0);
    ASSERT_NE(ti, nullptr);
    EXPECT_EQ(ti->clips[0].audio_stream_count, 40);
    EXPECT_EQ(ti->clips[0].pg_stream_count, 40);
    bd_free_title_info(ti);
    CLPI_CL *cl = bd_get_clpi(bd.get(), 0);
    ASSERT_NE(cl, nullptr);
    // One video stream, 40 audio and 40 PG streams.
    EXPECT_EQ(cl->program.progs[0].num_streams, 81);
    bd_free_clpi(cl);
}

TEST(MulticlipPreset, ReadsStopAtClipBoundaries)
{
    const Disc &disc = presetDisc("multiclip");
    const auto &pl = disc.truth.playlist(1);
    ASSERT_EQ(pl.items.size(), 3u);
    EXPECT_EQ(pl.items[1].startPacket, disc.truth.playlist(1).items[1].entryPoints.front().packet);
    EXPECT_GT(pl.items[1].startPacket, 0u); // connection 1: from the first entry point
    EXPECT_EQ(pl.items[2].startPacket, 0u); // connection 5: from packet 0
    BdPtr bd = openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    std::set<uint64_t> readEnds;
    // The buffer is 1048576 bytes, no multiple of a packet or a unit. Reads of that size would not
    // meet a clip boundary by themselves; it shows up in readEnds because bd_read stops short
    // there.
    std::vector<uint8_t> buf(1 << 20);
    while (bd_read(bd.get(), buf.data(), int(buf.size())) > 0) {
        readEnds.insert(bd_tell(bd.get()));
    }
    EXPECT_EQ(readEnds.count(pl.items[1].titleOffset), 1u);
    EXPECT_EQ(readEnds.count(pl.items[2].titleOffset), 1u);
    // The loop ends on 0 or an error, and this tells them apart: the position must have reached
    // the end of the title.
    EXPECT_EQ(bd_tell(bd.get()), pl.size);
}

// bd_seek before a clip's first entry point goes to the clip's start; at or
// past the title size it does not move.
TEST(MulticlipPreset, SeekBeforeFirstEntryPointGoesToTheClipStart)
{
    const Disc &disc = presetDisc("multiclip");
    const auto &pl = disc.truth.playlist(1);
    const auto &third = pl.items[2];
    // The test needs room between the clip's start and its first entry point.
    ASSERT_GT(third.entryPoints.front().packet, 0u);
    BdPtr bd = openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    EXPECT_EQ(bd_seek(bd.get(), third.titleOffset + 10), int64_t(third.titleOffset));
    EXPECT_EQ(bd_seek(bd.get(), third.entryPoints.front().offset - 1), int64_t(third.titleOffset));
    // The seek before left the position at the third clip's start, and both seeks here must return
    // it unchanged. Placed after another seek they would have to expect that one's position.
    EXPECT_EQ(bd_seek(bd.get(), pl.size), int64_t(third.titleOffset));
    EXPECT_EQ(bd_seek(bd.get(), pl.size + 12345), int64_t(third.titleOffset));
}

TEST(BasicPreset, FirstReadAfterSeekStepsBackOverPatPmtPcr)
{
    const Disc &disc = presetDisc("basic");
    const auto &item = disc.truth.playlist(1).items[0];
    const auto file = qo_test::fileBytes(disc.dir / disc.truth.clip(1).m2ts);
    BdPtr bd = openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    ASSERT_EQ(item.entryPoints[0].packet, 0u) << "the first entry point is the title's start";
    // An early, a middle and the last entry point. Entry 0 is left out because nothing comes
    // before it to step back over.
    for (size_t e : {size_t(1), size_t(17), item.entryPoints.size() - 1}) {
        const auto &ep = item.entryPoints[e];
        ASSERT_EQ(bd_seek(bd.get(), ep.offset), int64_t(ep.offset));
        uint8_t packet[kPacketSize];
        // bd_seek still reports the entry point itself; the step back shows only with the first
        // read.
        ASSERT_EQ(bd_read(bd.get(), packet, kPacketSize), int(kPacketSize));
        // This disc has one programme, so three packets come before the key frame. For an entry
        // point at packet 323, offset 62016, the read starts at 61440 and bd_tell says 61632 after
        // one packet.
        const uint64_t back = ep.offset - 3 * kPacketSize; // PAT, PMT, PCR
        EXPECT_EQ(bd_tell(bd.get()), back + kPacketSize) << "entry " << e;
        EXPECT_EQ(std::memcmp(packet, file.data() + back, kPacketSize), 0) << "entry " << e;
        EXPECT_EQ(packetPid(packet), 0) << "entry " << e;
    }
}

TEST(SeekflagPreset, EntryPointsOneSecondApartAndTimeSeeksRoundDown)
{
    const Disc &disc = presetDisc("seekflag");
    const auto &pl = disc.truth.playlist(1);
    const auto &eps = pl.items[0].entryPoints;
    ASSERT_GE(eps.size(), 180u);
    BdPtr bd = openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    // Starts at 1, as the first entry point stands for the start of the title, and stops one short
    // because each step needs a successor.
    for (size_t e = 1; e + 1 < eps.size(); ++e) {
        const auto &a = eps[e];
        const auto &b = eps[e + 1];
        // Entry-point times are rounded down to 512 ticks, so the distance between two of them can
        // be off by up to that much.
        ASSERT_NEAR(double(b.titleTime - a.titleTime), double(mkdisc::kTicksPerSecond), 512.0);
        EXPECT_EQ(bd_seek_time(bd.get(), uint64_t(a.titleTime + b.titleTime) / 2), int64_t(a.offset));
        // Playlist times have a 45 kHz step, which is 2 ticks here: this is the last moment before
        // b, and it must still give a.
        EXPECT_EQ(bd_seek_time(bd.get(), uint64_t(b.titleTime) - 2), int64_t(a.offset));
        EXPECT_EQ(bd_seek_time(bd.get(), uint64_t(b.titleTime)), int64_t(b.offset));
    }
    // At or past the end the position stays.
    const int64_t here = bd_seek_time(bd.get(), uint64_t(eps[5].titleTime));
    // here is the offset of the sixth entry point. Neither the exact end nor a time of more than
    // 26 hours may change it.
    EXPECT_EQ(bd_seek_time(bd.get(), pl.duration), here);
    EXPECT_EQ(bd_seek_time(bd.get(), uint64_t(1) << 33), here);
}

// Playlist 1 plays the clip with broken sync bytes and junk, playlist 2 the truncated one. pl
// refers into disc, so disc has to stay declared before it.
class DamagedPreset : public testing::Test {
protected:
    const Disc &disc = presetDisc("damaged");
    const mkdisc::PlaylistTruth &pl = disc.truth.playlist(1);

    // Searches playlist 1 only. It throws instead of returning null, so that callers can use the
    // result directly.
    const mkdisc::PidTruth &pid(uint16_t number) const
    {
        for (const auto &p : pl.items[0].pes) {
            if (p.pid == number) {
                return p;
            }
        }
        throw std::runtime_error("pid missing");
    }
};

// A unit whose first sync byte is broken is dropped whole: that bd_read
// returns 0, bd_tell stays behind, and the next read goes on behind it.
TEST_F(DamagedPreset, BrokenUnitIsDroppedAndTellRunsBehind)
{
    const auto &clip = disc.truth.clip(1);
    // The broken packet is the first of unit 50, and that packet's sync byte decides about the
    // whole unit.
    ASSERT_EQ(clip.damage.badSyncPackets.front(), 50 * mkdisc::kUnitPackets);
    const auto file = qo_test::fileBytes(disc.dir / clip.m2ts);
    BdPtr bd = openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    std::vector<uint8_t> unit(kUnitBytes);
    for (int u = 0; u < 50; ++u) {
        ASSERT_EQ(bd_read(bd.get(), unit.data(), int(kUnitBytes)), int(kUnitBytes)) << "unit " << u;
    }
    // This 0 does not mean the end of the title: a caller that stops here loses the rest.
    EXPECT_EQ(bd_read(bd.get(), unit.data(), int(kUnitBytes)), 0);
    EXPECT_EQ(bd_tell(bd.get()), 50 * kUnitBytes);
    ASSERT_EQ(bd_read(bd.get(), unit.data(), int(kUnitBytes)), int(kUnitBytes));
    // The data came from unit 51 of the file, so the true position behind it is 52 units; bd_tell
    // counts only the 51 that were delivered.
    EXPECT_EQ(bd_tell(bd.get()), 51 * kUnitBytes);
    // 64 bytes stay within the unit's first packet.
    EXPECT_EQ(std::memcmp(unit.data(), file.data() + 51 * kUnitBytes, 64), 0) << "the unit behind the broken one";
}

// A straight read: the broken unit is missing, and the PID whose first PES
// starts with the priority bit only is wiped to 0x1FFF until its first real start.
TEST_F(DamagedPreset, StraightReadDropsTheUnitAndWipesUntilTheFirstRealStart)
{
    const auto &clip = disc.truth.clip(1);
    auto want = qo_test::fileBytes(disc.dir / clip.m2ts);
    // The item starts at packet 0 of the clip, so title offsets serve as file offsets here.
    const auto &marked = pid(0x1101);
    ASSERT_EQ(marked.starts[0].mark, "priority");
    ASSERT_EQ(marked.starts[1].mark, "start");
    // Packets of this PID before its second PES, the first with a real start, are expected to be
    // blanked.
    for (uint64_t at = 0; at < marked.starts[1].offset; at += kPacketSize) {
        if (packetPid(&want[at]) == 0x1101) {
            // Sets the 13 PID bits to 0x1FFF and leaves the three flag bits above them as they
            // were.
            want[at + 5] |= 0x1F;
            want[at + 6] = 0xFF;
        }
    }
    // Comes after the blanking because the offsets in the truth count the broken unit; erased
    // first, what lies behind it would be 6144 bytes too early.
    want.erase(want.begin() + 50 * kUnitBytes, want.begin() + 51 * kUnitBytes);

    BdPtr bd = openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    const auto got = readTitle(bd.get(), kUnitBytes);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

// After a seek every PID waits for its next payload unit start, and a start
// marked only by the priority bit does not count. The filter sees the whole
// unit the seek lands in, so a start earlier in that unit already counts.
TEST_F(DamagedPreset, AfterSeekPriorityOnlyStartStaysWiped)
{
    const auto &marked = pid(0x1101);
    const auto &pes20 = marked.starts[20];
    const auto &pes21 = marked.starts[21];
    ASSERT_EQ(pes20.mark, "priority");
    const auto &eps = pl.items[0].entryPoints;
    size_t e = 0;
    // Finds the last entry point before PES 20, so that the seek lands in front of it with as
    // little as possible in between.
    while (e + 1 < eps.size() && eps[e + 1].offset < pes20.offset) {
        ++e;
    }
    const uint64_t unitStart = eps[e].offset / kUnitBytes * kUnitBytes;
    // A real start of this PID inside the landing unit would open the filter, and PES 20 would
    // then pass for the wrong reason.
    ASSERT_LT(marked.starts[19].offset, unitStart) << "the PES before must start outside the landing unit";

    BdPtr bd = openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    ASSERT_EQ(bd_seek(bd.get(), eps[e].offset), int64_t(eps[e].offset));
    const uint64_t start = eps[e].offset - 3 * kPacketSize; // stepped back over PAT, PMT, PCR
    // Reaches from the first packet read through the start packet of PES 21, so both starts are in
    // the buffer.
    std::vector<uint8_t> buf(pes21.offset + kPacketSize - start);
    size_t got = 0;
    // A read may return less than asked for, so the buffer is filled in several steps.
    while (got < buf.size()) {
        const int n = bd_read(bd.get(), buf.data() + got, int(buf.size() - got));
        ASSERT_GT(n, 0);
        got += size_t(n);
    }
    // Subtracting start turns a title offset into an index in the buffer. PES 20 has only the
    // priority bit and stays blanked; PES 21 has a real start and passes.
    EXPECT_EQ(packetPid(buf.data() + (pes20.offset - start)), 0x1FFF);
    EXPECT_EQ(packetPid(buf.data() + (pes21.offset - start)), 0x1101);
}

// The same seek on playlist 2's clean clip, whose audio starts normally:
// the audio PES start right behind the key frame passes.
TEST_F(DamagedPreset, AfterSeekRealStartPasses)
{
    const auto &pl2 = disc.truth.playlist(2);
    const auto &eps = pl2.items[0].entryPoints;
    const auto &ep = eps[20];
    const mkdisc::PesStartTruth *audio = nullptr;
    for (const auto &p : pl2.items[0].pes) {
        if (p.pid == 0x1100) {
            for (const auto &s : p.starts) {
                // Starts are listed in order, so the first one behind the entry point is kept and
                // the others are ignored.
                if (!audio && s.offset > ep.offset) {
                    audio = &s;
                }
            }
        }
    }
    ASSERT_NE(audio, nullptr);
    BdPtr bd = openPlaylist(disc, 2);
    ASSERT_TRUE(bd);
    ASSERT_EQ(bd_seek(bd.get(), ep.offset), int64_t(ep.offset));
    const uint64_t start = ep.offset - 3 * kPacketSize;
    std::vector<uint8_t> buf(audio->offset + kPacketSize - start);
    // One read has to fill the whole buffer: no clip boundary or broken unit lies in this range.
    ASSERT_EQ(bd_read(bd.get(), buf.data(), int(buf.size())), int(buf.size()));
    EXPECT_EQ(packetPid(buf.data() + (audio->offset - start)), 0x1100);
    // The key frame is a payload unit start itself, so the video passes from its first packet on.
    EXPECT_EQ(packetPid(buf.data() + (ep.offset - start)), 0x1011);
}

// A PES start packet with a broken sync byte makes libbluray drop its
// filter for the rest of the clip: the same seek then wipes nothing.
TEST_F(DamagedPreset, BrokenStartPacketEndsFilteringForTheClip)
{
    const auto &clip = disc.truth.clip(1);
    // The last of the broken packets is the PES start; the first one belongs to the dropped unit.
    const uint64_t brokenStart = uint64_t(clip.damage.badSyncPackets.back()) * kPacketSize;
    ASSERT_GT(brokenStart, 51 * kUnitBytes); // not the broken unit
    const auto &pes20 = pid(0x1101).starts[20];
    const auto &eps = pl.items[0].entryPoints;
    // Picks the same entry point as the priority test, so the two results can be compared
    // directly.
    size_t e = 0;
    while (e + 1 < eps.size() && eps[e + 1].offset < pes20.offset) {
        ++e;
    }
    BdPtr bd = openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    std::vector<uint8_t> buf(kUnitBytes);
    // The broken start must really have been read through this handle before the seek, or the
    // filter would still be active.
    while (bd_tell(bd.get()) < brokenStart + kUnitBytes) { // bd_tell lags one unit behind the broken one
        // 0 is allowed, as the dropped unit gives such a read on the way; only errors fail.
        ASSERT_GE(bd_read(bd.get(), buf.data(), int(buf.size())), 0);
    }
    ASSERT_EQ(bd_seek(bd.get(), eps[e].offset), int64_t(eps[e].offset));
    const uint64_t start = eps[e].offset - 3 * kPacketSize;
    buf.resize(pes20.offset + kPacketSize - start);
    ASSERT_EQ(bd_read(bd.get(), buf.data(), int(buf.size())), int(buf.size()));
    // The same packet comes back as 0x1FFF when the broken start has not been read first.
    EXPECT_EQ(packetPid(buf.data() + (pes20.offset - start)), 0x1101);
}

TEST_F(DamagedPreset, TruncatedClipEndsTheReadEarly)
{
    const auto &clip = disc.truth.clip(2);
    const auto &pl2 = disc.truth.playlist(2);
    ASSERT_EQ(clip.damage.truncatedTo, int64_t(clip.fileSize));
    // The title size follows from the packet count in the clip info, which the cut leaves alone,
    // so it is larger than what can be read.
    EXPECT_EQ(pl2.size, uint64_t(clip.packets) * kPacketSize);
    EXPECT_LT(clip.fileSize, pl2.size);
    BdPtr bd = openPlaylist(disc, 2);
    ASSERT_TRUE(bd);
    EXPECT_EQ(bd_get_title_size(bd.get()), pl2.size);
    const auto got = readTitle(bd.get());
    const auto file = qo_test::fileBytes(disc.dir / clip.m2ts);
    // Of 1200100 bytes, 195 whole units or 1198080 bytes arrive; the remaining 2020 are lost.
    ASSERT_EQ(got.size(), clip.fileSize / kUnitBytes * kUnitBytes); // the partial last unit is not delivered
    EXPECT_TRUE(std::equal(got.begin(), got.end(), file.begin()));
}

// Play items that start and end between entry points: libbluray's packet
// ranges and chapter offsets as the truth predicts them.
TEST(Description, PartialPlayItemsGetTheirEntryPointRanges)
{
    auto desc = mkdisc::presetDescription("basic");
    // The odd tick counts are deliberate test values: playlists store 45 kHz times, so in times
    // round down to an even tick and out times round up.
    mkdisc::PlayItemDesc first{
        .clip = 1, .connection = 1, .inTime = 10 * kSecond + 4321, .outTime = 70 * kSecond + 123};
    mkdisc::PlayItemDesc second{.clip = 1, .connection = 1, .inTime = 100 * kSecond + 777, .outTime = 190 * kSecond};
    desc.playlists[0].items = {first, second};
    desc.playlists[0].chapters = {0, 30 * kSecond, 65 * kSecond};
    // Declared before the BLURAY handle, so the disc is closed before its folder is removed.
    qo_test::TempFolder dir("mkdisc-test");
    const mkdisc::Truth truth = mkdisc::writeDisc(desc, dir.path());
    const auto &pl = truth.playlist(1);
    EXPECT_EQ(pl.items[0].startPacket, 0u); // the first item always starts at packet 0
    // With connection 1 the second item begins at an entry point inside the clip.
    EXPECT_GT(pl.items[1].startPacket, 0u);
    EXPECT_LT(pl.items[0].endPacket, truth.clip(1).packets);
    // The first item runs from 10 s + 4320 to 70 s + 124, which is 5395804 ticks; the second from
    // 100 s + 776 to 190 s, which is 8099224. Together that makes 13495028.
    EXPECT_EQ(pl.duration, (70 * kSecond + 124 - (10 * kSecond + 4320)) + (190 * kSecond - (100 * kSecond + 776)));

    BdPtr bd(bd_open(dir.path().c_str(), nullptr));
    ASSERT_TRUE(bd);
    ASSERT_TRUE(bd_select_playlist(bd.get(), 1));
    EXPECT_EQ(bd_get_title_size(bd.get()), pl.size);
    BLURAY_TITLE_INFO *ti = bd_get_playlist_info(bd.get(), 1, 0);
    ASSERT_NE(ti, nullptr);
    EXPECT_EQ(ti->duration, pl.duration);
    ASSERT_EQ(ti->chapter_count, 3u);
    for (unsigned c = 0; c < 3; ++c) {
        EXPECT_EQ(ti->chapters[c].offset, pl.chapters[c].offset) << "chapter " << c;
    }
    for (unsigned i = 0; i < 2; ++i) {
        // Both items play the same clip, so this shows that each keeps a packet range of its own.
        EXPECT_EQ(ti->clips[i].pkt_count, pl.items[i].endPacket - pl.items[i].startPacket) << "item " << i;
    }
    bd_free_title_info(ti);
}

} // namespace
