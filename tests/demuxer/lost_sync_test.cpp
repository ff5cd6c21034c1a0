// SPDX-License-Identifier: LGPL-2.1-or-later
// What one seek frame costs on a title that has lost synchronisation
// everywhere: the demuxer over the plug-in's own byte source, the disc
// library a scripted disc that reads and seeks as libbluray does, every byte
// the gathering reads counted on both sides of the byte source.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

#include "bdmv_units.h"
#include "bd_double.h"
#include "loaded_plugin.h"
#include "scripted_disc.h"
#include "svr_bluraydec.h"

namespace {

using qo_test::demuxer;

constexpr uint16_t kVideoPid = 0x1011;
constexpr int64_t kSeekFrameSize = 0x100000;
constexpr uint64_t kMiB = 1048576;

// The plug-in's own byte source, every read counted.
struct Counts {
    long reads = 0;
    long long bytes = 0;
};
Counts counts;
QO_FORMAT_PROTOCOL_FUN_S plain;

QO_S32 countedRead(QO_HANDLE h, QO_U8 *buffer, QO_S32 size)
{
    QO_S32 got = plain.url_read(h, buffer, size);
    ++counts.reads;
    counts.bytes += got > 0 ? got : 0;
    return got;
}

// Zeros with a 0x47 every 100 bytes: a sync byte that never comes back
// 192 bytes later.
scripted::Title lostSyncTitle()
{
    scripted::Title t;
    t.size = 16 * kMiB - 16 * kMiB % scripted::kPacketSize;
    t.playlist = 1;
    t.durationTicks = 60ull * bdmv::kClockHz;
    for (uint64_t mib = 0; mib < 16; ++mib) {
        t.entryPoints.push_back(mib * kMiB - mib * kMiB % scripted::kPacketSize);
    }
    t.timeMap = {{0, 0}, {30ull * bdmv::kClockHz, 4 * kMiB - 4 * kMiB % scripted::kPacketSize}};
    t.makePacket = [](uint64_t packet, uint8_t *bytes) {
        for (uint64_t i = 0; i < scripted::kPacketSize; ++i) {
            bytes[i] = (packet * scripted::kPacketSize + i) % 100 == 0 ? bdmv::kSyncByte : 0x00;
        }
    };
    t.programmes = {{scripted::stream(kVideoPid, 0x1B)}};
    return t;
}

TEST(LostSyncTest, OneSeekFrameReadsABoundedNumberOfBytes)
{
    qo_test::plugin();
    bd_double::reset();
    scripted::ScriptedDisc disc(lostSyncTitle());
    disc.install();
    plain = qo_test::protocol();
    QO_FORMAT_PROTOCOL_FUN_S table = plain;
    table.url_read = countedRead;

    QO_HANDLE handle = 0;
    ASSERT_EQ(demuxer().fmt_open("bluray:/disc?playlist=1", &table, &handle), 0);
    ASSERT_EQ(demuxer().fmt_find_stream(handle, nullptr), 0);
    ASSERT_EQ(demuxer().fmt_seek_pts(handle, kVideoPid, 30000, QO_FORMAT_AVSEEK_FLAG_BACKWARD), 0);
    const size_t discReadsBefore = disc.readSizes.size();
    const size_t seeksBefore = disc.seeks.size();
    counts = Counts{};

    QO_FORMAT_FRAME_S frame{};
    const int result = demuxer().fmt_read(handle, &frame);
    const long long discBytes =
        std::accumulate(disc.readSizes.begin() + (long)discReadsBefore, disc.readSizes.end(), 0ll);
    std::printf("one seek frame on lost sync: %ld byte-source reads, %lld bytes; %zu disc reads, %lld bytes asked\n",
                counts.reads, counts.bytes, disc.readSizes.size() - discReadsBefore, discBytes);

    // The reading budget covers every byte read, resynchronisation included;
    // the last packet may reach 191 bytes beyond it.
    EXPECT_LE(counts.bytes, kSeekFrameSize + 191);
    // Moves back inside the cache cost no disc access. Only the first, to
    // before the landing point, goes to the disc library: it reads from the
    // entry point before it (1 MiB apart here) and refills; 1 MiB of
    // gathering then crosses the end of that refill at most once more.
    EXPECT_LE(discBytes, (long long)(3 * kMiB));
    EXPECT_EQ(disc.seeks.size() - seeksBefore, 1u) << "one move back leaves the cache";

    // It gives up cleanly: an empty frame, and normal reads after it.
    ASSERT_EQ(result, 0);
    EXPECT_EQ(frame.u32Len, 0u);
    EXPECT_EQ(frame.s32StreamIndex, -1);
    EXPECT_EQ(demuxer().fmt_free(handle, &frame), 0);
    QO_FORMAT_FRAME_S raw{};
    ASSERT_EQ(demuxer().fmt_read(handle, &raw), 0);
    EXPECT_EQ(raw.eType, QO_FORMAT_DATA_RAW);
    EXPECT_EQ(demuxer().fmt_free(handle, &raw), 0);
    EXPECT_EQ(demuxer().fmt_close(handle), 0);
    EXPECT_EQ(disc.ledger().discsOpen(), 0);
    EXPECT_TRUE(disc.ledger().problems().empty()) << disc.ledger().problems().front();
    bd_double::reset();
}

} // namespace
