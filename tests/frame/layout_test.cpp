// SPDX-License-Identifier: LGPL-2.1-or-later
// The host records' binary layout on this target, as the C++ and the C
// compiler see it, and the enumeration values of the host interface.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "qo_audio_codec.h"
#include "qo_svr_format.h"
#include "qo_type.h"
#include "qo_unf_avplay.h"
#include "qo_unf_common.h"

#include "layout_rows.h"

namespace {

// Pointer width alone picks the column of expected figures: 4-byte pointers select the arm figure,
// any other width the x86_64 one.
constexpr bool kArm32 = sizeof(void *) == 4;

// One row of the layout table as the C++ compiler measured it. The name is spelled exactly as on
// the C side, so that CAndCxxAgree can match the two lists, and isS64 asks for the extra
// multiple-of-8 check.
struct LayoutRow {
    std::string name;
    size_t measured;
    size_t expected;
    bool isS64;
};

// Stringizing joins record and member into one name, such as "QO_FORMAT_VID_INFO_S.s64Duration".
// The expansion ends in a comma because QO_LAYOUT_ROWS strings the rows together inside a braced
// list.
#define CXX_OFFSET(record, member, arm, x86_64) \
    {#record "." #member, offsetof(record, member), kArm32 ? (arm) : (x86_64), false},
// Differs from CXX_OFFSET only in the flag. The C list has no such flag and passes one macro for
// both kinds of row.
#define CXX_S64(record, member, arm, x86_64) \
    {#record "." #member, offsetof(record, member), kArm32 ? (arm) : (x86_64), true},
#define CXX_SIZE(record, arm, x86_64) {"sizeof " #record, sizeof(record), kArm32 ? (arm) : (x86_64), false},

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The rows keep the order of QO_LAYOUT_ROWS, which CAndCxxAgree needs to pair them by
// index.
const std::vector<LayoutRow> &layoutRows()
{
    static const std::vector<LayoutRow> rows = {QO_LAYOUT_ROWS(CXX_OFFSET, CXX_S64, CXX_SIZE)};
    return rows;
}

TEST(RecordLayout, MatchesTheTargetFigures)
{
    // The table has only two columns; without this stop another pointer width would be measured
    // against the x86_64 figures.
    ASSERT_TRUE(sizeof(void *) == 4 || sizeof(void *) == 8);
    for (const auto &row : layoutRows()) {
        EXPECT_EQ(row.measured, row.expected) << row.name << (kArm32 ? " (32-bit ARM)" : " (x86-64)");
        // Independent of the expected column: if a table figure and the compiler both said 12, the
        // comparison above would pass, but 12 % 8 is 4 and fails here.
        if (row.isS64) {
            EXPECT_EQ(row.measured % 8, 0u) << row.name << " must lie at a multiple of 8";
        }
    }
}

TEST(RecordLayout, CAndCxxAgree)
{
    const auto &rows = layoutRows();
    // Declared outside the loop because its final value is the length of the C list. A shorter C
    // list leaves it below rows.size() and fails the last check; a longer one is stopped by
    // ASSERT_LT before rows[i] is read out of bounds.
    size_t i = 0;
    for (; frameLayoutFromC[i].name != nullptr; ++i) {
        ASSERT_LT(i, rows.size());
        // The names are compared too, so a row out of order shows up as such rather than as a
        // puzzling difference in figures.
        EXPECT_EQ(rows[i].name, frameLayoutFromC[i].name);
        EXPECT_EQ(rows[i].measured, frameLayoutFromC[i].value) << rows[i].name;
    }
    EXPECT_EQ(i, rows.size());
}

// Every QO_S64 of the file information, down to the last stream of the last
// program, sits at a multiple of 8 from the record's start.
TEST(RecordLayout, SixtyFourBitMembersStayAlignedInsideTheArrays)
{
    const auto at = [](size_t base, size_t inner) { return base + inner; };
    // The bounds 5 and 32 are written out rather than derived from the arrays, so they must be
    // kept in step with the records by hand.
    for (size_t p = 0; p < 5; ++p) {
        // Element p starts p whole record sizes after element 0, so one aligned element proves
        // nothing about the next: with a size of 20, a member at offset 8 would lie at 8 and then
        // at 28, which is no multiple of 8.
        const size_t program = offsetof(QO_FORMAT_FILE_INFO_S, astProgramInfo) + p * sizeof(QO_FORMAT_PROGRAM_INFO_S);
        EXPECT_EQ(at(program, offsetof(QO_FORMAT_VID_INFO_S, s64Duration)) % 8, 0u) << "program " << p;
        for (size_t a = 0; a < 32; ++a) {
            const size_t audio =
                program + offsetof(QO_FORMAT_PROGRAM_INFO_S, astAudStream) + a * sizeof(QO_FORMAT_AUD_INFO_S);
            EXPECT_EQ(at(audio, offsetof(QO_FORMAT_AUD_INFO_S, s64Duration)) % 8, 0u)
                << "program " << p << " audio " << a;
        }
    }
    // An alignment of 8 also makes sizeof a multiple of 8, which is what keeps the members aligned
    // from one array element to the next.
    EXPECT_EQ(alignof(QO_S64), 8u);
    EXPECT_EQ(alignof(QO_FORMAT_FILE_INFO_S), 8u);
    EXPECT_EQ(alignof(QO_FORMAT_PROGRAM_INFO_S), 8u);
}

TEST(RecordLayout, FixedWidthTypes)
{
    EXPECT_EQ(sizeof(QO_U8), 1u);
    EXPECT_EQ(sizeof(QO_U16), 2u);
    EXPECT_EQ(sizeof(QO_U32), 4u);
    EXPECT_EQ(sizeof(QO_S32), 4u);
    EXPECT_EQ(sizeof(QO_S64), 8u);
    EXPECT_EQ(sizeof(QO_CHAR), 1u);
    EXPECT_TRUE(std::is_unsigned_v<QO_U8> && std::is_unsigned_v<QO_U16> && std::is_unsigned_v<QO_U32>);
    EXPECT_TRUE(std::is_signed_v<QO_S32> && std::is_signed_v<QO_S64>);
    // A handle carries a record's address: 32 bits on the target, address-wide elsewhere.
    EXPECT_EQ(sizeof(QO_HANDLE), sizeof(void *));
    EXPECT_TRUE(std::is_unsigned_v<QO_HANDLE>);
    // The compiler chooses an enumeration's storage. Under GCC's -fshort-enums, for instance, a
    // type holding only 0 and 1 would shrink to one byte and could move the members that follow it
    // in a record.
    EXPECT_EQ(sizeof(QO_BOOL), 4u);
    EXPECT_EQ(sizeof(QO_FORMAT_STREAM_TYPE_E), 4u);
    EXPECT_EQ(sizeof(QO_AUDIO_FORMAT_E), 4u);
    EXPECT_EQ(sizeof(QO_UNF_VCODEC_TYPE_E), 4u);
    EXPECT_EQ(sizeof(QO_FORMAT_INVOKE_ID_E), 4u);
}

// Both numbers are long long, so enumerators of unrelated types fit one table and compare without
// mixed signedness.
struct EnumCase {
    const char *name;
    long long value;
    long long expected;
};

TEST(HostEnumerations, HaveTheInterfaceValues)
{
    // Where a header numbers its enumerators implicitly, a later row also catches an insertion
    // before it: one more subtitle type would push a 6 to 7. Some decimal rows continue a
    // hexadecimal group: 354 is 0x162, two past FORMAT_AMR_NB, and 369 is 0x171, one past
    // FORMAT_RA_144.
    const EnumCase cases[] = {
        {"QO_FALSE", QO_FALSE, 0},
        {"QO_TRUE", QO_TRUE, 1},
        {"QO_FORMAT_URL_OPEN_RDONLY", QO_FORMAT_URL_OPEN_RDONLY, 0},
        {"QO_FORMAT_URL_OPEN_BUTT", QO_FORMAT_URL_OPEN_BUTT, 2},
        {"QO_FORMAT_AVSEEK_FLAG_BACKWARD", QO_FORMAT_AVSEEK_FLAG_BACKWARD, 1},
        {"QO_FORMAT_AVSEEK_FLAG_ANY", QO_FORMAT_AVSEEK_FLAG_ANY, 3},
        {"QO_FORMAT_AVSEEK_FLAG_BUTT", QO_FORMAT_AVSEEK_FLAG_BUTT, 4},
        {"QO_FORMAT_DATA_VID", QO_FORMAT_DATA_VID, 2},
        {"QO_FORMAT_DATA_RAW", QO_FORMAT_DATA_RAW, 4},
        {"QO_FORMAT_DATA_BUTT", QO_FORMAT_DATA_BUTT, 5},
        {"QO_FORMAT_STREAM_TS", QO_FORMAT_STREAM_TS, 1},
        {"QO_FORMAT_STREAM_LIVE", QO_FORMAT_STREAM_LIVE, 4},
        {"QO_FPRMAT_STREAM_BUTT", QO_FPRMAT_STREAM_BUTT, 5},
        {"QO_FORMAT_SUBTITLE_DATA_TEXT", QO_FORMAT_SUBTITLE_DATA_TEXT, 0},
        {"QO_FORMAT_SUBTITLE_DATA_HDMV_PGS", QO_FORMAT_SUBTITLE_DATA_HDMV_PGS, 3},
        {"QO_FORMAT_SUBTITLE_DATA_DVB_SUB", QO_FORMAT_SUBTITLE_DATA_DVB_SUB, 5},
        {"QO_FORMAT_SUBTITLE_DATA_BUTT", QO_FORMAT_SUBTITLE_DATA_BUTT, 6},
        {"QO_UNF_AVPLAY_BUF_ID_ES_VID", QO_UNF_AVPLAY_BUF_ID_ES_VID, 0},
        {"QO_UNF_AVPLAY_BUF_ID_ES_AUD", QO_UNF_AVPLAY_BUF_ID_ES_AUD, 1},
        {"QO_UNF_AVPLAY_BUF_ID_BUTT", QO_UNF_AVPLAY_BUF_ID_BUTT, 2},
        {"QO_UNF_VCODEC_TYPE_MPEG2", QO_UNF_VCODEC_TYPE_MPEG2, 0},
        {"QO_UNF_VCODEC_TYPE_H264", QO_UNF_VCODEC_TYPE_H264, 4},
        {"QO_UNF_VCODEC_TYPE_VC1", QO_UNF_VCODEC_TYPE_VC1, 7},
        {"QO_UNF_VCODEC_TYPE_VP6", QO_UNF_VCODEC_TYPE_VP6, 8},
        {"QO_UNF_VCODEC_TYPE_DIVX3", QO_UNF_VCODEC_TYPE_DIVX3, 13},
        {"QO_UNF_VCODEC_TYPE_VP8", QO_UNF_VCODEC_TYPE_VP8, 16},
        {"QO_UNF_VCODEC_TYPE_BUTT", QO_UNF_VCODEC_TYPE_BUTT, 17},
        {"QO_FORMAT_INVOKE_PRE_CLOSE_FILE", QO_FORMAT_INVOKE_PRE_CLOSE_FILE, 0},
        {"QO_FORMAT_INVOKE_GET_HLS_SEGMENT_INFO", QO_FORMAT_INVOKE_GET_HLS_SEGMENT_INFO, 13},
        {"QO_FORMAT_INVOKE_GET_HLS_BANDWIDTH", QO_FORMAT_INVOKE_GET_HLS_BANDWIDTH, 14},
        {"QO_FORMAT_INVOKE_SET_LOCALTIME", QO_FORMAT_INVOKE_SET_LOCALTIME, 26},
        {"QO_FORMAT_INVOKE_PROTOCOL_USER", QO_FORMAT_INVOKE_PROTOCOL_USER, 100},
        {"QO_FORMAT_INVOKE_BUTT", QO_FORMAT_INVOKE_BUTT, 101},
        {"FORMAT_MP2", FORMAT_MP2, 0},
        {"FORMAT_AC3", FORMAT_AC3, 3},
        {"FORMAT_DTS", FORMAT_DTS, 4},
        {"FORMAT_FLAC", FORMAT_FLAC, 14},
        {"FORMAT_MLP", FORMAT_MLP, 31},
        {"FORMAT_EAC3", FORMAT_EAC3, 43},
        {"FORMAT_MP1", FORMAT_MP1, 45},
        {"FORMAT_TRUEHD", FORMAT_TRUEHD, 47},
        {"FORMAT_DRA", FORMAT_DRA, 52},
        {"FORMAT_PCM", FORMAT_PCM, 0x100},
        {"FORMAT_PCM_BLURAY", FORMAT_PCM_BLURAY, 0x121},
        {"FORMAT_ADPCM", FORMAT_ADPCM, 0x130},
        {"FORMAT_AMR_NB", FORMAT_AMR_NB, 0x160},
        {"FORMAT_AMR_AWB", FORMAT_AMR_AWB, 354},
        {"FORMAT_RA_144", FORMAT_RA_144, 0x170},
        {"FORMAT_RA_288", FORMAT_RA_288, 369},
        {"FORMAT_DPCM", FORMAT_DPCM, 0x180},
        {"FORMAT_G711", FORMAT_G711, 400},
        {"FORMAT_G729AB", FORMAT_G729AB, 405},
        {"FORMAT_MULTI", FORMAT_MULTI, 0x1F0},
        {"FORMAT_BUTT", FORMAT_BUTT, 0x1FF},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.name;
    }
}

} // namespace
