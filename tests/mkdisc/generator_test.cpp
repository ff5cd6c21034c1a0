// SPDX-License-Identifier: LGPL-2.1-or-later
// The bytes mkdisc writes, read back without libbluray: packet structure,
// the self-describing payload, the 0x47 rule and the damage options.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bdmv_units.h"
#include "arrival_times.h"
#include "byte_writer.h"
#include "disc_helpers.h"
#include "sync_free.h"
#include "vc1_sequence.h"

using namespace mkdisc_test;
using mkdisc::kPacketSize;

namespace {

// Checks what the generator puts on disk and the encoders and parsers behind it, byte by byte. The
// preset tests take a shared disc from presetDisc, load its clip files and compare each packet
// with the truth that was returned when the disc was written; readTag and pesPts decode a packet
// for them, starting at its sync byte. The remaining tests need no clip files in most cases: they
// feed the sync-free encoders, the arrival clock, the VC-1 parser and the JSON readers small
// inputs built on the spot, and expect exceptions for descriptions that cannot be written.
struct Tag {
    unsigned clip = 0, pid = 0, pes = 0, part = 0, spn = 0;
};

// The tag sits at the start of each packet's elementary-stream bytes.
bool readTag(const uint8_t *ts, Tag &tag)
{
    const char *text = reinterpret_cast<const char *>(ts);
    // The tag's offset varies with the adaptation field and the PES header, so it is searched for
    // from behind the 4-byte TS header. The bound leaves 60 bytes of packet behind a match; a tag
    // with all its fields at full width takes 56.
    for (unsigned at = 4; at + 60 < 188; ++at) {
        if (std::memcmp(text + at, "clip=", 5) == 0) {
            // All five numbers must convert, so a tag that breaks off early is refused. The
            // closing semicolon does not count in sscanf's result.
            return std::sscanf(text + at, "clip=%5u pid=%4x pes=%8x part=%4x spn=%8x;", &tag.clip, &tag.pid, &tag.pes,
                               &tag.part, &tag.spn) == 5;
        }
    }
    return false;
}

// Expects a packet that starts a PES with a PTS in its header; neither is checked here.
uint64_t pesPts(const uint8_t *ts)
{
    unsigned at = 4;
    // Bit 0x20 announces an adaptation field. Its length byte does not count itself: a length of 7
    // moves the PES header from offset 4 to 12.
    if (ts[3] & 0x20) {
        at += 1 + ts[4];
    }
    // Nine bytes of PES header come before the PTS: start code and stream id (4), packet length
    // (2), flags (2), header length (1).
    const uint8_t *t = ts + at + 9;
    // The 33 bits are spread over five bytes with a marker bit at the end of bytes 0, 2 and 4,
    // which the masks and the last shift remove. For 90000 the bytes t[2], t[3], t[4] contribute
    // 65536 + 24448 + 16.
    return (uint64_t(t[0] & 0x0E) << 29) | (uint64_t(t[1]) << 22) | (uint64_t(t[2] & 0xFE) << 14) |
           (uint64_t(t[3]) << 7) | (uint64_t(t[4]) >> 1);
}

// The parameter is a preset name. The tests share the disc of that name, so they must leave its
// files as they are.
class GeneratedClips : public testing::TestWithParam<const char *> {};

TEST_P(GeneratedClips, PacketsAreWellFormedAndFreeOfStraySyncBytes)
{
    const Disc &disc = presetDisc(GetParam());
    for (const auto &clip : disc.truth.clips) {
        SCOPED_TRACE("clip " + std::to_string(clip.number));
        const auto file = qo_test::fileBytes(disc.dir / clip.m2ts);
        ASSERT_EQ(file.size(), clip.fileSize);
        // The plain size rule is asked only of clips without junk or truncation. Broken sync bytes
        // are overwritten in place and change no length.
        if (clip.damage.junk.empty() && clip.damage.truncatedTo < 0) {
            ASSERT_EQ(file.size(), uint64_t(clip.packets) * kPacketSize);
        }
        // packets is the clip's full length even when the file was cut short, so this holds for
        // truncated clips too.
        ASSERT_EQ(clip.packets % mkdisc::kUnitPackets, 0u);
        std::map<uint16_t, int> continuity;
        uint32_t previousAts = 0;
        // Junk pushes the packets behind it off their multiples of the packet size, so the walk
        // stops where the first junk begins. Without junk the division drops a partial last
        // packet: 1200100 bytes give 6250 packets and leave 100 bytes unread.
        const size_t whole = clip.damage.junk.empty() ? file.size() / kPacketSize : clip.damage.junk[0].packet;
        for (size_t i = 0; i < whole; ++i) {
            const uint8_t *p = file.data() + i * kPacketSize;
            const bool broken = std::count(clip.damage.badSyncPackets.begin(), clip.damage.badSyncPackets.end(), i);
            ASSERT_EQ(p[4] == 0x47, !broken) << "packet " << i;
            for (unsigned b = 0; b < kPacketSize; ++b) {
                // A 0x47 anywhere else would offer a reader that searches for sync a false packet
                // start.
                ASSERT_TRUE(b == 4 || p[b] != 0x47) << "packet " << i << " byte " << b;
            }
            // The arrival time is the low 30 bits of the 4-byte header in front of the TS packet;
            // the two bits above it are masked away.
            const uint32_t ats =
                (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) & 0x3FFFFFFF;
            // The modular test below would accept a difference of 0, so equal arrival times are
            // refused separately.
            if (i > 0) {
                ASSERT_NE(ats, previousAts) << "packet " << i;
            }
            // The difference is taken modulo 2^30, and less than half that range counts as
            // forward. A wrap from 0x3FFFFFFF to 5 gives 6 and passes; a step from 10 back to 9
            // gives 0x3FFFFFFF and fails.
            ASSERT_TRUE(i == 0 || ((ats - previousAts) & 0x3FFFFFFF) < (1u << 29)) << "arrival time runs back at " << i;
            previousAts = ats;
            const uint16_t pid = packetPid(p);
            // The continuity counter advances only in packets that carry payload (bit 0x10), and
            // it has no meaning for null packets.
            if ((p[7] & 0x10) && pid != mkdisc::kNullPid) {
                // The first packet of a PID may start at any counter value; after that each one
                // must be the previous plus one, with 15 followed by 0.
                auto [it, fresh] = continuity.try_emplace(pid, p[7] & 0x0F);
                if (!fresh) {
                    ASSERT_EQ(p[7] & 0x0F, (it->second + 1) & 0x0F) << "packet " << i;
                }
                it->second = p[7] & 0x0F;
            }
        }
    }
}

TEST_P(GeneratedClips, PesStartsOfTheTruthCarryTheirMarkTagAndPts)
{
    const Disc &disc = presetDisc(GetParam());
    for (const auto &pl : disc.truth.playlists) {
        for (const auto &item : pl.items) {
            const auto file = qo_test::fileBytes(disc.dir / disc.truth.clip(item.clip).m2ts);
            for (const auto &pid : item.pes) {
                for (size_t n = 0; n < pid.starts.size(); ++n) {
                    const auto &s = pid.starts[n];
                    // s.offset counts from the start of the title, the file from the start of the
                    // clip. With titleOffset 6144, startPacket 64 and s.offset 6336 the packet
                    // stands at 192 + 64 * 192 = 12480, which is packet 65 of the clip.
                    const uint64_t at = s.offset - item.titleOffset + uint64_t(item.startPacket) * kPacketSize;
                    const uint8_t *p = file.data() + at;
                    SCOPED_TRACE("pid " + std::to_string(pid.pid) + " pes " + std::to_string(n));
                    ASSERT_EQ(packetPid(p), pid.pid);
                    const uint8_t flags = p[5] & 0xE0;
                    // Exactly one of the three flag bits may be set: 0x40 for payload unit start,
                    // 0x20 for priority, and 0x80, the error bit, for the remaining mark.
                    ASSERT_EQ(flags, s.mark == "start" ? 0x40 : s.mark == "priority" ? 0x20 : 0x80);
                    Tag tag;
                    ASSERT_TRUE(readTag(p + 4, tag));
                    EXPECT_EQ(tag.clip, item.clip);
                    EXPECT_EQ(tag.pid, pid.pid);
                    EXPECT_EQ(tag.part, 0u);
                    // The tag counts packets within the clip, so s.packet is compared without the
                    // item's start packet.
                    EXPECT_EQ(tag.spn, s.packet);
                    EXPECT_EQ(pesPts(p + 4), s.pts);
                }
            }
        }
    }
}

TEST_P(GeneratedClips, KeyFramesFollowPatPmtPcrInTheirUnit)
{
    const Disc &disc = presetDisc(GetParam());
    for (const auto &pl : disc.truth.playlists) {
        for (const auto &item : pl.items) {
            const auto &clip = disc.truth.clip(item.clip);
            const auto file = qo_test::fileBytes(disc.dir / clip.m2ts);
            for (const auto &ep : item.entryPoints) {
                // Junk moves the packets behind it only up to the end of its unit, so sharing the
                // unit is what matters. With 32 packets to a unit, junk at packet 100 touches an
                // entry point at 110, since both lie in unit 3.
                const bool shifted = std::any_of(clip.damage.junk.begin(), clip.damage.junk.end(), [&](const auto &j) {
                    return j.packet / mkdisc::kUnitPackets == ep.packet / mkdisc::kUnitPackets;
                });
                if (shifted || (size_t(ep.packet) + 1) * kPacketSize > file.size()) {
                    continue; // junk moved the packet off its place, or truncation cut it
                }
                SCOPED_TRACE("entry point at packet " + std::to_string(ep.packet));
                // The first entry point stands at packet 0, on the PAT before its key frame.
                uint32_t keyPacket = ep.packet;
                // For any other entry point the loop ends at once and keyPacket stays at
                // ep.packet.
                while (ep.packet == 0 && packetPid(file.data() + size_t(keyPacket) * kPacketSize) != clip.videoPid) {
                    // Bounds the walk: the first packet that is neither video nor within the PIDs
                    // up to the PCR's ends the test.
                    ASSERT_LE(packetPid(file.data() + size_t(keyPacket) * kPacketSize), mkdisc::kPcrPid);
                    ++keyPacket;
                }
                const uint8_t *key = file.data() + size_t(keyPacket) * kPacketSize;
                ASSERT_EQ(packetPid(key), clip.videoPid);
                EXPECT_TRUE(key[5] & 0x40);                      // payload unit start
                EXPECT_TRUE((key[7] & 0x20) && (key[9] & 0x40)); // random access indicator
                size_t psi = 0;
                // Counts backwards over the run of PAT, PMT and PCR packets; psi < keyPacket keeps
                // it from running past the start of the file.
                while (psi < keyPacket && packetPid(key - (psi + 1) * kPacketSize) <= mkdisc::kPcrPid) {
                    ++psi;
                }
                // One PAT, one PCR and a PMT for each programme: two programmes need at least 4
                // packets.
                ASSERT_GE(psi, 2u + clip.programmes.size());
                EXPECT_EQ(packetPid(key - kPacketSize), mkdisc::kPcrPid);
                EXPECT_EQ(packetPid(key - psi * kPacketSize), 0); // PAT first
                // A reader that begins with the key frame's unit must find the tables in it. A key
                // frame at packet 67 with psi = 3 passes, as 64 and 67 are both in unit 2; at
                // packet 65 the run would begin at 62, in unit 1.
                EXPECT_EQ((keyPacket - psi) / mkdisc::kUnitPackets, keyPacket / mkdisc::kUnitPackets);
                if (ep.packet == 0) {
                    EXPECT_EQ(keyPacket, psi) << "nothing but PAT, PMT and PCR before the first key frame";
                }
                // The entry-point map keeps no bits below 512 ticks, so its time is the PTS
                // rounded down: 90000 becomes 89600.
                EXPECT_EQ(ep.time, ep.pts & ~uint64_t{0x1FF});
            }
        }
    }
}

// A preset added to the generator is not picked up from presetList(); its name has to be entered
// here to run through these tests.
INSTANTIATE_TEST_SUITE_P(Presets, GeneratedClips,
                         testing::Values("basic", "titles", "multiclip", "catalogue", "manystreams", "damaged",
                                         "seekflag"));

TEST(Damage, BadSyncJunkAndTruncationLandWhereTheTruthSays)
{
    const Disc &disc = presetDisc("damaged");
    const auto &broken = disc.truth.clip(1);
    const auto file = qo_test::fileBytes(disc.dir / broken.m2ts);
    ASSERT_EQ(broken.damage.badSyncPackets.size(), 2u);
    for (uint32_t packet : broken.damage.badSyncPackets) {
        EXPECT_EQ(file[size_t(packet) * kPacketSize + 4], 0x00) << "packet " << packet;
    }
    ASSERT_EQ(broken.damage.junk.size(), 1u);
    const auto &junk = broken.damage.junk[0];
    // Junk goes in directly before the packet it names, so that packet follows it with its number
    // unchanged, as the tag below shows.
    EXPECT_EQ(junk.fileOffset, uint64_t(junk.packet) * kPacketSize);
    for (uint32_t i = 0; i < junk.bytes; ++i) {
        ASSERT_EQ(file[junk.fileOffset + i], 0xA5);
    }
    EXPECT_EQ(file[junk.fileOffset + junk.bytes + 4], 0x47); // the packet behind the junk
    Tag tag;
    ASSERT_TRUE(readTag(file.data() + junk.fileOffset + junk.bytes + 4, tag));
    EXPECT_EQ(tag.spn, junk.packet);
    // For junk before packet 100 the next unit starts at 4 * 6144 = 24576. The tag there must say
    // packet 128, its undisturbed place, so the junk displaces the tail of its own unit and does
    // not lengthen the clip.
    const size_t nextUnit = (junk.packet / mkdisc::kUnitPackets + 1) * bdmv::kAlignedUnitSize;
    EXPECT_EQ(file[nextUnit + 4], 0x47); // alignment comes back with the next unit
    ASSERT_TRUE(readTag(file.data() + nextUnit + 4, tag));
    EXPECT_EQ(tag.spn, nextUnit / kPacketSize);

    const auto &truncated = disc.truth.clip(2);
    // 6250 whole packets and 100 bytes: the cut falls inside a packet.
    EXPECT_EQ(qo_test::fileBytes(disc.dir / truncated.m2ts).size(), 1200100u);
    EXPECT_EQ(truncated.fileSize, 1200100u);
}

TEST(SyncFree, PtsPcrAndAtsFieldsAvoidTheSyncByte)
{
    struct Case {
        uint64_t value;
    };
    // Each shifted value puts 0x47 into a different byte of the PTS field: 0x23 into the last,
    // 0x47 << 7 into byte 3, 0x23 << 15 into byte 2 and 0x47 << 22 into byte 1. The 0x23 forms
    // become 0x47 once shifted left by one with the marker bit set. The last case lies just below
    // the 33-bit wrap.
    const Case cases[] = {{0},
                          {0x23},
                          {uint64_t(0x47) << 7},
                          {uint64_t(0x23) << 15},
                          {(uint64_t(0x23) << 15) + 999},
                          {uint64_t(0x47) << 22},
                          {9641760},
                          {(1ull << 33) - 5000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const uint64_t pts = mkdisc::nextSyncFreePts(c.value);
        EXPECT_GE(pts, c.value);
        const auto field = mkdisc::encodePts(pts);
        EXPECT_FALSE(mkdisc::hasSyncByte(field.data(), 5));
        const uint64_t decoded = (uint64_t(field[0] & 0x0E) << 29) | (uint64_t(field[1]) << 22) |
                                 (uint64_t(field[2] & 0xFE) << 14) | (uint64_t(field[3]) << 7) | (field[4] >> 1);
        // The field holds 33 bits, so a result past the wrap is compared modulo 2^33.
        EXPECT_EQ(decoded, pts & 0x1FFFFFFFFull);
        const auto near = mkdisc::nearSyncFreePts(c.value);
        // nearSyncFreePts must come back empty in just those cases where ptsWindowHolds is true.
        EXPECT_EQ(near.has_value(), !mkdisc::ptsWindowHolds(c.value));
        // A PCR counts at 27 MHz, 300 ticks to each tick of the 90 kHz PTS.
        const auto pcr = mkdisc::encodePcr(mkdisc::nextSyncFreePcr(c.value * 300));
        EXPECT_FALSE(mkdisc::hasSyncByte(pcr.data(), 6));
        const auto ats = mkdisc::encodeAts(mkdisc::nextSyncFreeAts(c.value));
        EXPECT_FALSE(mkdisc::hasSyncByte(ats.data(), 4));
    }
    EXPECT_TRUE(mkdisc::ptsWindowHolds(uint64_t(0x23) << 15));
    // Byte 2 is 0x47 for all 32768 values from 0x23 << 15 on, whatever the lower bits are, so the
    // next usable PTS is 32768 ticks later: 1146880 becomes 1179648.
    EXPECT_EQ(mkdisc::nextSyncFreePts(uint64_t(0x23) << 15), uint64_t(0x24) << 15);
}

// Plain 188-byte packets gain arrival times on the PCR's straight line:
// between PCRs, before the first and after the last, the clock reading ahead
// of the packets it times.
TEST(ArrivalTimes, FollowTheProgrammeClockBetweenAndBeyondItsSamples)
{
    constexpr uint64_t kStart = 27000000, kStep = 1000; // 27 MHz ticks per packet
    // Builds a bare TS packet. With a PCR the adaptation field has length 7, one flag byte (0x10,
    // PCR present) and the six PCR bytes.
    auto packet = [](uint16_t pid, std::optional<uint64_t> pcr) {
        std::vector<uint8_t> ts(188, 0xFF);
        ts[0] = 0x47;
        ts[1] = static_cast<uint8_t>(pid >> 8);
        ts[2] = static_cast<uint8_t>(pid);
        ts[3] = 0x10;
        if (pcr) {
            ts[3] = 0x30;
            ts[4] = 7;
            ts[5] = 0x10;
            const auto field = mkdisc::encodePcr(*pcr);
            std::memcpy(ts.data() + 6, field.data(), 6);
        }
        return ts;
    };
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < 20; ++i) {
        // The two samples lie ten packets and 10000 ticks apart. Packets 0 to 2 and 14 to 19 are
        // outside them and must be extrapolated: packet 0 is 27003000 - 3 * 1000 = 27000000.
        const bool carriesPcr = i == 3 || i == 13;
        const auto ts =
            packet(carriesPcr ? 0x100 : 0x101, carriesPcr ? std::optional<uint64_t>(kStart + i * kStep) : std::nullopt);
        stream.insert(stream.end(), ts.begin(), ts.end());
    }
    // Hands out one packet a call and nullptr at the end. It holds the bytes by reference, so they
    // must outlive the clock that reads them.
    auto reader = [](const std::vector<uint8_t> &bytes) {
        return [&bytes, at = size_t(0)]() mutable -> const uint8_t * {
            return at + 188 <= bytes.size() ? bytes.data() + (at += 188) - 188 : nullptr;
        };
    };
    mkdisc::ArrivalClock clock(reader(stream));
    for (size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clock.at(i), kStart + i * kStep);
    }

    // The first ten packets hold only the PCR of packet 3. One sample gives no slope, so the
    // constructor has to throw.
    const std::vector<uint8_t> onePcr(stream.begin(), stream.begin() + 10 * 188);
    EXPECT_THROW(mkdisc::ArrivalClock{reader(onePcr)}, std::runtime_error);
}

// A VC-1 advanced-profile sequence header: the coded size, or the display
// extension's size and frame rate when it has one; the interlace flag.
TEST(Vc1Sequence, GivesThePictureAndTheFrameRateItCarries)
{
    struct Case {
        uint32_t codedWidth, codedHeight;
        bool interlaced;
        bool display;                            // a display extension with the size shown and a frame rate
        unsigned rateNumerator, rateDenominator; // FRAMERATENR, FRAMERATEDR
        uint32_t width, height;
        uint8_t rateCode;
    };
    const Case cases[] = {
        {1920, 1088, true, true, 2, 1, 1920, 1080, 3},  // 1080i at 25 frames a second
        {1920, 1088, false, true, 1, 2, 1920, 1080, 1}, // 1080p at 23.976
        {1280, 720, false, false, 0, 0, 1280, 720, 0},  // no extension: the coded size, no rate
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        mkdisc::ByteWriter w;
        w.u32(0x0000010F);
        w.bits(3, 2); // advanced profile
        w.bits(3, 3);
        w.bits(1, 2);
        // Fields without influence on the result still need their exact width, as the parser finds
        // the later ones by counting bits.
        w.bits(0, 3 + 5 + 1);
        // The coded size is stored as half minus one: 1920 as 959, 1088 as 543. The display size
        // below is stored as the size minus one.
        w.bits(c.codedWidth / 2 - 1, 12);
        w.bits(c.codedHeight / 2 - 1, 12);
        w.bits(0, 1);
        w.bits(c.interlaced, 1);
        w.bits(0, 2);
        w.bits(1, 1); // reserved
        w.bits(0, 1);
        w.bits(c.display, 1);
        if (c.display) {
            w.bits(c.width - 1, 14);
            w.bits(c.height - 1, 14);
            w.bits(0, 1); // no aspect ratio
            w.bits(1, 1); // a frame rate, by numerator and denominator
            w.bits(0, 1);
            w.bits(c.rateNumerator, 8);
            w.bits(c.rateDenominator, 4);
        }
        // Without the extension the header ends after 79 bits, in the middle of a byte; with it,
        // after 122. Eight more bits complete that byte.
        w.bits(0, 8);
        const auto picture = mkdisc::parseVc1Sequence(w.bytes().data(), w.bytes().size());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        EXPECT_EQ(picture->interlaced, c.interlaced);
        EXPECT_EQ(picture->rateCode, c.rateCode);
    }
    // The top two bits behind the start code are 0 instead of 3, so this is no advanced-profile
    // header and the parser returns nothing.
    const uint8_t simpleProfile[] = {0x00, 0x00, 0x01, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_FALSE(mkdisc::parseVc1Sequence(simpleProfile, sizeof simpleProfile));
}

TEST(DescriptionJson, ReadsEveryFormAndRefusesMistakes)
{
    // PIDs come as hex strings and as plain numbers (4352 is 0x1100), and badSync names a packet
    // either by its number or by PID and PES index.
    const auto desc = mkdisc::descriptionFromJson(nlohmann::json::parse(R"({
        "clips": [{"number": 7, "duration": 18000000, "keyInterval": 45000,
                   "programmes": [{"pmtPid": "0x100", "streams": [
                       {"pid": "0x1011", "codingType": 27, "format": 6, "rate": 1},
                       {"pid": 4352, "codingType": 129, "lang": "fra", "priorityStarts": [3]}]}],
                   "damage": {"badSync": [64, {"pid": 4113, "pes": 2}], "truncateBytes": 99999,
                              "junk": [{"at": 100, "bytes": 5}]}}],
        "playlists": [{"number": 9, "items": [{"clip": 7, "outTime": 9000000}], "chapters": [0, 4500000]}]})"));
    ASSERT_EQ(desc.clips.size(), 1u);
    const auto &clip = desc.clips[0];
    EXPECT_EQ(clip.number, 7u);
    EXPECT_EQ(clip.keyInterval, 45000u);
    EXPECT_EQ(clip.programmes[0].pmtPid, 0x100);
    EXPECT_EQ(clip.programmes[0].streams[0].pid, 0x1011);
    EXPECT_EQ(clip.programmes[0].streams[1].lang, "fra");
    EXPECT_EQ(clip.programmes[0].streams[1].priorityStarts, std::vector<uint32_t>{3});
    EXPECT_EQ(clip.damage.badSync[0].packet, 64);
    EXPECT_EQ(clip.damage.badSync[1].pid, 4113);
    EXPECT_EQ(clip.damage.badSync[1].pes, 2u);
    EXPECT_EQ(clip.damage.junk[0].bytes, 5u);
    EXPECT_EQ(clip.damage.truncateBytes, 99999);
    EXPECT_EQ(desc.playlists[0].items[0].outTime, 9000000);
    EXPECT_EQ(desc.playlists[0].chapters.size(), 2u);

    const char *const bad[] = {
        R"({"clips": [{"numbr": 1}]})",                                                      // misspelt key
        R"({"clips": [{"programmes": [{"streams": [{"pid": 70000, "codingType": 27}]}]}]})", // PID too big
        R"({"clips": [{"programmes": [{"streams": [{"codingType": 27}]}]}]})",               // no PID
        R"({"playlists": [{"items": [{"clip": "one"}]}]})",                                  // not a number
    };
    for (const char *text : bad) {
        // Each text is valid JSON, so the exception comes from descriptionFromJson and not from
        // the parser. 70000 does not fit the 16 bits of a PID and must not be wrapped to 4464.
        EXPECT_THROW(mkdisc::descriptionFromJson(nlohmann::json::parse(text)), std::exception) << text;
    }
}

TEST(Truth, JsonRoundTripKeepsEverything)
{
    const auto &truth = presetDisc("multiclip").truth;
    const auto json = mkdisc::truthToJson(truth);
    // JSON is compared with JSON, so a new field of the truth is covered only once truthToJson
    // writes it.
    EXPECT_EQ(mkdisc::truthToJson(mkdisc::truthFromJson(json)), json);
    EXPECT_EQ(mkdisc::truthToJson(mkdisc::loadTruth(presetDisc("multiclip").dir / "truth.json")), json);
    EXPECT_THROW(mkdisc::truthFromJson(nlohmann::json::object()), std::exception);
}

TEST(Presets, EveryListedPresetIsKnownAndOthersAreNot)
{
    // A lower bound, so that presets can be added without touching this test.
    ASSERT_GE(mkdisc::presetList().size(), 8u);
    for (const auto &p : mkdisc::presetList()) {
        EXPECT_FALSE(p.purpose.empty());
        EXPECT_NO_THROW(mkdisc::presetDescription(p.name)) << p.name;
    }
    EXPECT_THROW(mkdisc::presetDescription("nosuch"), std::invalid_argument);
}

TEST(Generator, RefusesDescriptionsItCannotWrite)
{
    // spoil is a plain function pointer, so the lambdas below cannot capture anything.
    struct Case {
        const char *what;
        void (*spoil)(mkdisc::DiscDesc &);
    };
    // Each case spoils one thing in an otherwise valid description. PID 0x1147 is refused because
    // its low byte would put 0x47 into the packet header.
    const Case cases[] = {
        {"no video in the first programme",
         [](mkdisc::DiscDesc &d) { d.clips[0].programmes[0].streams.erase(d.clips[0].programmes[0].streams.begin()); }},
        {"PID with 0x47", [](mkdisc::DiscDesc &d) { d.clips[0].programmes[0].streams[1].pid = 0x1147; }},
        {"missing clip", [](mkdisc::DiscDesc &d) { d.playlists[0].items[0].clip = 9; }},
        {"damage beyond the clip",
         [](mkdisc::DiscDesc &d) { d.clips[0].damage.badSync.push_back({.packet = 1 << 30}); }},
        {"no such PES",
         [](mkdisc::DiscDesc &d) { d.clips[0].damage.badSync.push_back({.pid = 0x1100, .pes = 1u << 20}); }},
        {"rate too low", [](mkdisc::DiscDesc &d) { d.clips[0].packetsPerSecond = 20; }},
        {"chapter past the end",
         [](mkdisc::DiscDesc &d) { d.playlists[0].chapters.push_back(500ull * bdmv::kClockHz); }},
    };
    for (const auto &c : cases) {
        // A fresh description and a fresh folder for each case keep one spoiled disc from
        // affecting the next.
        auto desc = mkdisc::presetDescription("basic");
        c.spoil(desc);
        qo_test::TempFolder dir("mkdisc-test");
        EXPECT_THROW(mkdisc::writeDisc(desc, dir.path()), std::exception) << c.what;
    }
}

} // namespace
