// SPDX-License-Identifier: LGPL-2.1-or-later
// Every answer the kit's headers (qo_format_entry.h, qo_svr_format.h)
// document for the descriptor's two tables, called through g_stFormat_entry
// on a real disc: the end of the title, the NULL protocol table, each -1 and
// -2. One row per documented answer; each row gets a demuxer handle that has
// found its streams and a byte-source handle of its own, both on the basic
// disc's title.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bdmv_units.h"
#include "disc_helpers.h"
#include "loaded_plugin.h"

namespace {

using qo_test::demuxer;

// Dereferences whatever hostProtocol() returns, so that pointer must not be null. SetUp hands the
// address of this same table to fmt_open, so the demuxer handle and the rows that call the byte
// source directly go through the same slots.
const QO_FORMAT_PROTOCOL_FUN_S &protocol()
{
    return *qo_test::hostProtocol();
}

// Returned by value. Where a row passes basicLocator().c_str(), the temporary string lives to the
// end of that full expression, so the pointer holds for the duration of the call and no longer.
std::string basicLocator()
{
    return "bluray:" + mkdisc_test::presetDisc("basic").dir.string() + "?playlist=1";
}

constexpr QO_S32 kVideoPid = 0x1011;
// The first value after SEEK_SET, SEEK_CUR and SEEK_END, which are 0, 1 and 2 in the usual C
// libraries.
constexpr QO_S32 kBadWhence = 3;

// What a row may work on. SetUp fills it and TearDown closes it; a handle still at 0 means its
// open did not succeed. Rows get it by reference and may leave the handles at the end of the title
// or marked as closing.
struct Kit {
    QO_HANDLE demux = 0;  // streams found
    QO_HANDLE source = 0; // a byte source of its own
    QO_FORMAT_FILE_INFO_S info{};

    // Raw reads until the read answers something but 0; that answer.
    QO_S32 readPastTheEnd() const
    {
        // The bound keeps a reader that answers 0 for ever from hanging the test. With a size of
        // 0x24000 the quotient is 2, so i runs from 0 to 3 and four reads are allowed, enough to
        // meet the end if a read takes at least 0x12000 bytes.
        for (long long i = 0; i <= info.s64FileSize / 0x12000 + 1; ++i) {
            QO_FORMAT_FRAME_S frame{};
            QO_S32 r = demuxer().fmt_read(demux, &frame);
            if (r != 0) {
                return r;
            }
            // Only a read that answered 0 is paired with a free; the zeroed frame of the next pass
            // then starts without leftovers.
            demuxer().fmt_free(demux, &frame);
        }
        // Reached only when no read in the bounded run ended the title. 0 differs from the -2 the
        // row expects, so the row fails.
        return 0;
    }
    // Byte-source reads until the whole title is delivered, then one more.
    QO_S32 readSourcePastTheEnd() const
    {
        // Static because 1 MiB is a lot for a stack frame. The contents are never looked at, only
        // the byte counts.
        static QO_U8 buffer[1 << 20];
        long long total = 0;
        // The size was reported by the demuxer handle while the bytes come from the source handle,
        // so the loop relies on both being open on the same title.
        while (total < info.s64FileSize) {
            QO_S32 n = protocol().url_read(source, buffer, sizeof buffer);
            // A -1 in the middle of the title must not be passed on, as it would look just like
            // the -1 expected at the end. The 1 returned instead matches neither that nor 0.
            if (n <= 0) {
                return 1; // ended early: not the documented answer
            }
            total += n;
        }
        return protocol().url_read(source, buffer, sizeof buffer);
    }
    // Leaves the demuxer handle in the closing state, which the while-closing rows need before
    // their own call. The answer is dropped here; the fmt_invoke-pre-close row checks it.
    void preClose() const { demuxer().fmt_invoke(demux, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr); }
};

// A deferred call with its expected answer. The result is widened to long long, so the 32-bit
// codes and the file positions answered by the seeks share one type, and a -1 stays -1.
struct AnswerRow {
    // Also becomes the test's name, so it must be unique in the table and hold only letters,
    // digits, underscores and dashes.
    const char *name;
    std::function<long long(Kit &)> call;
    long long documented;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// AnswerRow. Without it a failing row would be shown as raw bytes of the struct.
void PrintTo(const AnswerRow &row, std::ostream *os)
{
    *os << row.name;
}

// Exactly one source packet long, so sizeof gByte serves both as the length asked for and as the
// answer expected from a full read.
QO_U8 gByte[bdmv::kSourcePacketSize];
// Serves as argument and as expected answer, since a successful seek with SEEK_SET answers the
// position it was given.
constexpr int kPosition = 100 * bdmv::kSourcePacketSize; // a packet start inside the title
// Shared by calls that are expected to be refused, so no row has to free what it holds.
QO_FORMAT_FRAME_S gFrame{};

// The lambdas capture nothing and run only inside the test body. Building the table therefore
// calls neither the plug-in nor the disc helpers, and the kit is already set up when a row runs.
const AnswerRow kRows[] = {
    // The byte source.
    {"url_find-a-bluray-locator", [](Kit &) { return protocol().url_find(basicLocator().c_str()); }, 0},
    {"url_find-another-scheme", [](Kit &) { return protocol().url_find("file:/disc"); }, -1},
    {"url_find-null", [](Kit &) { return protocol().url_find(nullptr); }, -1},
    {"url_open-null-locator",
     [](Kit &) {
         QO_HANDLE h = 0;
         return protocol().url_open(nullptr, QO_FORMAT_URL_OPEN_RDONLY, &h);
     },
     -1},
    {"url_open-null-handle",
     [](Kit &) { return protocol().url_open(basicLocator().c_str(), QO_FORMAT_URL_OPEN_RDONLY, nullptr); }, -1},
    {"url_open-no-disc-there",
     [](Kit &) {
         QO_HANDLE h = 0;
         // Scheme and playlist query have the same form as in the good locator; only the directory
         // is missing.
         return protocol().url_open("bluray:/nonexistent/disc?playlist=1", QO_FORMAT_URL_OPEN_RDONLY, &h);
     },
     -1},
    {"url_read-nothing-asked", [](Kit &k) { return protocol().url_read(k.source, gByte, 0); }, 0},
    {"url_read-some-bytes", [](Kit &k) { return protocol().url_read(k.source, gByte, sizeof gByte); },
     int(sizeof gByte)},
    {"url_read-negative-size", [](Kit &k) { return protocol().url_read(k.source, gByte, -1); }, -1},
    {"url_read-null-buffer", [](Kit &k) { return protocol().url_read(k.source, nullptr, sizeof gByte); }, -1},
    {"url_read-null-handle", [](Kit &) { return protocol().url_read(0, gByte, sizeof gByte); }, -1},
    {"url_read-past-the-end-of-the-title", [](Kit &k) { return k.readSourcePastTheEnd(); }, -1},
    {"url_seek-to-a-position", [](Kit &k) { return protocol().url_seek(k.source, kPosition, SEEK_SET); }, kPosition},
    {"url_seek-before-the-start", [](Kit &k) { return protocol().url_seek(k.source, -1, SEEK_SET); }, -1},
    {"url_seek-unknown-whence", [](Kit &k) { return protocol().url_seek(k.source, 0, kBadWhence); }, -1},
    {"url_seek-null-handle", [](Kit &) { return protocol().url_seek(0, 0, SEEK_SET); }, -1},
    {"url_read_seek-a-time-in-the-title",
     [](Kit &k) { return protocol().url_read_seek(k.source, kVideoPid, 60000, QO_FORMAT_AVSEEK_FLAG_NORMAL); }, 0},
    {"url_read_seek-the-end-of-the-title",
     [](Kit &k) {
         // The duration itself is the first time outside the title: the row expects -1 for exactly
         // s64Duration, not just for later times.
         return protocol().url_read_seek(k.source, kVideoPid, k.info.s64Duration, QO_FORMAT_AVSEEK_FLAG_NORMAL);
     },
     -1},
    {"url_read_seek-null-handle",
     [](Kit &) { return protocol().url_read_seek(0, kVideoPid, 0, QO_FORMAT_AVSEEK_FLAG_NORMAL); }, -1},
    {"url_close-null-handle", [](Kit &) { return protocol().url_close(0); }, -1},
    {"url_invoke-slot-is-null", [](Kit &) { return protocol().url_invoke == nullptr ? 0 : 1; }, 0},
    // The demuxer.
    {"fmt_find-a-bluray-locator", [](Kit &) { return demuxer().fmt_find(basicLocator().c_str(), nullptr); }, 0},
    {"fmt_find-another-scheme", [](Kit &) { return demuxer().fmt_find("file:/disc", nullptr); }, -1},
    {"fmt_find-null", [](Kit &) { return demuxer().fmt_find(nullptr, nullptr); }, -1},
    {"fmt_open-null-locator",
     [](Kit &) {
         QO_HANDLE h = 0;
         return demuxer().fmt_open(nullptr, &protocol(), &h);
     },
     -1},
    {"fmt_open-null-handle", [](Kit &) { return demuxer().fmt_open(basicLocator().c_str(), &protocol(), nullptr); },
     -1},
    {"fmt_open-null-protocol-table",
     [](Kit &) {
         QO_HANDLE h = 0;
         QO_S32 r = demuxer().fmt_open(basicLocator().c_str(), nullptr, &h);
         // TearDown knows only the kit's two handles, so a row that opens another must close it
         // itself, after saving the answer it wants to return.
         demuxer().fmt_close(h);
         return r;
     },
     0},
    {"fmt_find_stream-after-an-open-without-table",
     [](Kit &) {
         QO_HANDLE h = 0;
         // The answer of this open is pinned by the row before. Here the missing table has to show
         // up only at find-stream.
         demuxer().fmt_open(basicLocator().c_str(), nullptr, &h);
         QO_S32 r = demuxer().fmt_find_stream(h, nullptr);
         demuxer().fmt_close(h);
         return r;
     },
     -1},
    {"fmt_find_stream-a-second-time", [](Kit &k) { return demuxer().fmt_find_stream(k.demux, nullptr); }, -1},
    {"fmt_find_stream-null-handle", [](Kit &) { return demuxer().fmt_find_stream(0, nullptr); }, -1},
    {"fmt_getinfo-null-record", [](Kit &k) { return demuxer().fmt_getinfo(k.demux, nullptr); }, -1},
    {"fmt_getinfo-null-handle",
     [](Kit &) {
         QO_FORMAT_FILE_INFO_S info{};
         return demuxer().fmt_getinfo(0, &info);
     },
     -1},
    {"fmt_read-a-chunk",
     [](Kit &k) {
         QO_FORMAT_FRAME_S frame{};
         QO_S32 r = demuxer().fmt_read(k.demux, &frame);
         demuxer().fmt_free(k.demux, &frame);
         return r;
     },
     0},
    {"fmt_read-past-the-end-of-the-title", [](Kit &k) { return k.readPastTheEnd(); }, -2},
    {"fmt_read-while-closing",
     [](Kit &k) {
         k.preClose();
         return demuxer().fmt_read(k.demux, &gFrame);
     },
     -2},
    {"fmt_read-null-frame", [](Kit &k) { return demuxer().fmt_read(k.demux, nullptr); }, -1},
    {"fmt_read-null-handle", [](Kit &) { return demuxer().fmt_read(0, &gFrame); }, -1},
    {"fmt_free-null-frame", [](Kit &k) { return demuxer().fmt_free(k.demux, nullptr); }, -1},
    {"fmt_free-null-handle", [](Kit &) { return demuxer().fmt_free(0, &gFrame); }, -1},
    {"fmt_invoke-pre-close",
     [](Kit &k) { return demuxer().fmt_invoke(k.demux, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr); }, 0},
    {"fmt_invoke-another-id",
     [](Kit &k) { return demuxer().fmt_invoke(k.demux, QO_FORMAT_INVOKE_GET_METADATA, nullptr); }, 0},
    {"fmt_invoke-null-handle", [](Kit &) { return demuxer().fmt_invoke(0, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr); },
     -1},
    {"fmt_seek_pts-a-time-in-the-title",
     [](Kit &k) { return demuxer().fmt_seek_pts(k.demux, kVideoPid, 60000, QO_FORMAT_AVSEEK_FLAG_NORMAL); }, 0},
    {"fmt_seek_pts-a-negative-time",
     [](Kit &k) { return demuxer().fmt_seek_pts(k.demux, kVideoPid, -1, QO_FORMAT_AVSEEK_FLAG_NORMAL); }, -1},
    {"fmt_seek_pts-while-closing",
     [](Kit &k) {
         // Closing is answered differently by the calls: -1 here, but -2 from fmt_read and
         // fmt_seek_pos.
         k.preClose();
         return demuxer().fmt_seek_pts(k.demux, kVideoPid, 60000, QO_FORMAT_AVSEEK_FLAG_NORMAL);
     },
     -1},
    {"fmt_seek_pts-null-handle",
     [](Kit &) { return demuxer().fmt_seek_pts(0, kVideoPid, 0, QO_FORMAT_AVSEEK_FLAG_NORMAL); }, -1},
    {"fmt_seek_pos-to-a-position", [](Kit &k) { return demuxer().fmt_seek_pos(k.demux, kPosition, SEEK_SET); },
     kPosition},
    {"fmt_seek_pos-past-the-title",
     [](Kit &k) { return demuxer().fmt_seek_pos(k.demux, k.info.s64FileSize + 1, SEEK_SET); }, -1},
    {"fmt_seek_pos-unknown-whence", [](Kit &k) { return demuxer().fmt_seek_pos(k.demux, 0, kBadWhence); }, -1},
    {"fmt_seek_pos-while-closing",
     [](Kit &k) {
         k.preClose();
         return demuxer().fmt_seek_pos(k.demux, 0, SEEK_SET);
     },
     -2},
    {"fmt_seek_pos-null-handle", [](Kit &) { return demuxer().fmt_seek_pos(0, 0, SEEK_SET); }, -1},
    {"fmt_close-null-handle", [](Kit &) { return demuxer().fmt_close(0); }, -1},
};

// GoogleTest builds a new fixture object for each row, so a handle that was read to its end or
// marked as closing never reaches the next row.
class KitAnswers : public ::testing::TestWithParam<AnswerRow> {
protected:
    static void SetUpTestSuite() { qo_test::plugin(); }
    void SetUp() override
    {
        const std::string locator = basicLocator();
        // The order matters: get-info follows find-stream so that size and duration describe the
        // title, and rows compute their limits from both. When one of these assertions fails the
        // test body is skipped, but TearDown still runs.
        ASSERT_EQ(demuxer().fmt_open(locator.c_str(), &protocol(), &kit.demux), 0);
        ASSERT_EQ(demuxer().fmt_find_stream(kit.demux, nullptr), 0);
        ASSERT_EQ(demuxer().fmt_getinfo(kit.demux, &kit.info), 0);
        ASSERT_EQ(protocol().url_open(locator.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &kit.source), 0);
    }
    void TearDown() override
    {
        // Closing handle 0 answers -1, so without this test a failed SetUp would add a second,
        // misleading failure.
        if (kit.source != 0) {
            EXPECT_EQ(protocol().url_close(kit.source), 0);
        }
        if (kit.demux != 0) {
            EXPECT_EQ(demuxer().fmt_close(kit.demux), 0);
        }
    }
    Kit kit;
};

TEST_P(KitAnswers, AnswersAsTheHeadersSay)
{
    EXPECT_EQ(GetParam().call(kit), GetParam().documented);
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so
// "fmt_read-a-chunk" is registered as "fmt_read_a_chunk".
INSTANTIATE_TEST_SUITE_P(Kit, KitAnswers, ::testing::ValuesIn(kRows), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
});

} // namespace
