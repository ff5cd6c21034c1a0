// SPDX-License-Identifier: LGPL-2.1-or-later
// NULL and 0 handles and pointers on every operation of both tables and on
// the exported disc functions: each refuses the call with its documented
// result and report (or none), and touches nothing. Also the two states in
// which a valid handle refuses work: opened without a successful find-stream,
// and marked closing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "bdmv_units.h"
#include "bd_double.h"
#include "bluray_info.h"
#include "diagnostics.h"
#include "loaded_plugin.h"
#include "scripted_disc.h"

namespace {

using qo_test::demuxer;
using qo_test::hostProtocol;
using qo_test::protocol;

const char kLocator[] = "bluray:/scripted/disc?playlist=1";

// Every call the disc library has had.
int discLibraryCalls()
{
    int total = 0;
    for (const auto &[name, count] : bd_double::allCalls()) {
        total += count;
    }
    return total;
}

// One table row: a call to make, the value it must return and the report it must print. Results
// are widened to long long, so status codes and a programme count fit the same field. Where a call
// has a side condition, such as an output handle that must stay 0, its lambda returns 99 when the
// condition is broken, which no row expects.
struct Case {
    const char *name;
    std::function<long long()> call;
    long long result;
    // The report expected on standard output: module and operation, and the
    // message; nullptr for none at all.
    const char *where;
    // check() decides by this field alone whether a report is due. When it is nullptr, the output
    // must be empty and where is not read.
    const char *message;
};

// Gives each test a newly built scripted disc behind the disc library's double, and afterwards
// asks the disc's ledger whether anything was left open, left unfreed or misused. A refused call
// that quietly took a resource therefore fails the test in TearDown, even if its return value was
// right.
class NullHandleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qo_test::plugin(); }
    void SetUp() override
    {
        // The reset comes before the install, because a reset also takes away the installed disc;
        // HandleWithoutFindStream uses it for just that.
        bd_double::reset();
        disc.install();
    }
    void TearDown() override
    {
        EXPECT_EQ(disc.ledger().discsOpen(), 0);
        EXPECT_EQ(disc.ledger().titleInfosOut(), 0);
        // GoogleTest evaluates the streamed text only when the expectation fails, so front() is
        // not reached on an empty list.
        EXPECT_TRUE(disc.ledger().problems().empty()) << disc.ledger().problems().front();
        bd_double::reset();
    }

    // Runs one row and compares result, report and library traffic. The library total is taken
    // just before the call, so earlier calls by the same test, such as opening a valid handle, do
    // not count against the row.
    static void check(const Case &c)
    {
        // Adds the row's name to a failure below, which would otherwise point only at this shared
        // function.
        SCOPED_TRACE(c.name);
        long long result = 0;
        const int callsBefore = discLibraryCalls();
        // The lambda passes the result out by reference, because diagnosticsOf() returns the
        // captured output.
        std::string out = qo_test::diagnosticsOf([&] { result = c.call(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(discLibraryCalls(), callsBefore) << "a refused call reached the disc library";
        if (c.message == nullptr) {
            EXPECT_EQ(out, "");
        } else {
            // Matches the report in two pieces and leaves out what stands between them. For
            // url_find(NULL) the pieces are "[svr_bluray:SVR_BLURAY_Find:" and "], input url is
            // null, ret 0xffffffff". The hexadecimal value is -1 in 32 bits, the result that each
            // row with a message expects.
            EXPECT_NE(out.find(std::string("[") + c.where + ":"), std::string::npos) << out;
            EXPECT_NE(out.find(std::string("], ") + c.message + ", ret 0xffffffff"), std::string::npos) << out;
        }
    }

    scripted::ScriptedDisc disc{scripted::featureTitle()};
};

TEST_F(NullHandleTest, ByteSourceOperations)
{
    QO_HANDLE h = 0;
    // Holds exactly one source packet, the amount read back at the end to show where the valid
    // handle stands.
    QO_U8 buffer[bdmv::kSourcePacketSize];
    // A real byte source for the cases that need a valid handle.
    ASSERT_EQ(protocol().url_open(kLocator, QO_FORMAT_URL_OPEN_RDONLY, &h), 0);
    const auto &p = protocol();
    // Each row makes one argument bad and keeps the others usable, so the refusal can be put down
    // to that argument. The NULL buffer row, for example, uses the open handle and a non-zero
    // length.
    const Case cases[] = {
        {"url_find(NULL)", [&] { return p.url_find(nullptr); }, -1, "svr_bluray:SVR_BLURAY_Find", "input url is null"},
        {"url_open(NULL url)",
         [&] {
             QO_HANDLE other = 0;
             QO_S32 r = p.url_open(nullptr, QO_FORMAT_URL_OPEN_RDONLY, &other);
             // The result counts only if the handle variable is still 0; a refused open that wrote
             // to it yields 99 and fails the row.
             return other == 0 ? r : 99;
         },
         -1, "svr_bluray:SVR_BLURAY_Open", "invalid param"},
        {"url_open(NULL handle pointer)", [&] { return p.url_open(kLocator, QO_FORMAT_URL_OPEN_RDONLY, nullptr); }, -1,
         "svr_bluray:SVR_BLURAY_Open", "invalid param"},
        {"url_read(0)", [&] { return p.url_read(0, buffer, sizeof buffer); }, -1, "svr_bluray:SVR_BLURAY_Read",
         "invalid param"},
        {"url_read(NULL buffer)", [&] { return p.url_read(h, nullptr, bdmv::kSourcePacketSize); }, -1,
         "svr_bluray:SVR_BLURAY_Read", "invalid param"},
        {"url_seek(0)", [&] { return p.url_seek(0, 0, 1); }, -1, "svr_bluray:SVR_BLURAY_Seek", "invalid param"},
        {"url_read_seek(0)", [&] { return p.url_read_seek(0, 0, 0, QO_FORMAT_AVSEEK_FLAG_NORMAL); }, -1,
         "svr_bluray:SVR_BLURAY_ReadSeek", "invalid param"},
        {"url_close(0)", [&] { return p.url_close(0); }, -1, "svr_bluray:SVR_BLURAY_Close", "invalid param"},
    };
    for (const Case &c : cases) {
        check(c);
    }
    // The refused calls did not move the valid handle: it still delivers
    // the title from its start.
    ASSERT_EQ(p.url_read(h, buffer, sizeof buffer), QO_S32(sizeof buffer));
    // Offset 0 is the point of this check: had the refused NULL buffer read consumed a packet, the
    // bytes here would be those of the second one.
    EXPECT_TRUE(disc.title().matches(0, buffer, sizeof buffer));
    EXPECT_EQ(p.url_close(h), 0);
}

TEST_F(NullHandleTest, DemuxerOperations)
{
    const auto &d = demuxer();
    QO_HANDLE h = 0;
    ASSERT_EQ(d.fmt_open(kLocator, hostProtocol(), &h), 0);
    // Find-stream has to succeed before the first read; HandleWithoutFindStream shows that a read
    // is refused otherwise.
    ASSERT_EQ(d.fmt_find_stream(h, nullptr), 0);
    QO_FORMAT_FILE_INFO_S info{};
    // A frame that a read delivered: the refused free must not release it.
    QO_FORMAT_FRAME_S delivered{};
    ASSERT_EQ(d.fmt_read(h, &delivered), 0);
    QO_FORMAT_FRAME_S untouched{};
    // A non-zero mark in an otherwise zero frame. A refused read that cleared the frame would be
    // noticed as well as one that filled it.
    untouched.u32UserData = 0x5a5a;

    // The rows with a nullptr message are operations that refuse in silence: get-info, both seeks
    // and close. For them check() demands empty output, so adding a report there would fail this
    // test.
    const Case cases[] = {
        {"fmt_find(NULL)", [&] { return d.fmt_find(nullptr, hostProtocol()); }, -1, "svr_bluraydec:BLURAY_DEMUXER_Find",
         "bluray url is illegal."},
        {"fmt_find(\"\")", [&] { return d.fmt_find("", nullptr); }, -1, "svr_bluraydec:BLURAY_DEMUXER_Find",
         "bluray url is illegal."},
        {"fmt_open(NULL url)",
         [&] {
             QO_HANDLE other = 0;
             QO_S32 r = d.fmt_open(nullptr, hostProtocol(), &other);
             return other == 0 ? r : 99;
         },
         -1, "svr_bluraydec:BLURAY_DEMUXER_Open", "invalid param"},
        {"fmt_open(NULL handle pointer)", [&] { return d.fmt_open(kLocator, hostProtocol(), nullptr); }, -1,
         "svr_bluraydec:BLURAY_DEMUXER_Open", "invalid param"},
        {"fmt_find_stream(0)", [&] { return d.fmt_find_stream(0, nullptr); }, -1,
         "svr_bluraydec:BLURAY_DEMUXER_FindStream", "invalid param"},
        {"fmt_getinfo(0)", [&] { return d.fmt_getinfo(0, &info); }, -1, nullptr, nullptr},
        {"fmt_getinfo(NULL info)", [&] { return d.fmt_getinfo(h, nullptr); }, -1, nullptr, nullptr},
        {"fmt_read(0)", [&] { return d.fmt_read(0, &untouched); }, -1, "svr_bluraydec:BLURAY_DEMUXER_Read",
         "invalid param"},
        {"fmt_read(NULL frame)", [&] { return d.fmt_read(h, nullptr); }, -1, "svr_bluraydec:BLURAY_DEMUXER_Read",
         "invalid param"},
        {"fmt_free(0)", [&] { return d.fmt_free(0, &delivered); }, -1, "svr_bluraydec:BLURAY_DEMUXER_Free",
         "invalid param"},
        {"fmt_free(NULL frame)", [&] { return d.fmt_free(h, nullptr); }, -1, "svr_bluraydec:BLURAY_DEMUXER_Free",
         "invalid param"},
        {"fmt_invoke(0)", [&] { return d.fmt_invoke(0, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr); }, -1,
         "svr_bluraydec:BLURAY_DEMUXER_Invoke", "invalid param"},
        {"fmt_seek_pts(0)", [&] { return d.fmt_seek_pts(0, scripted::kVideoPid, 0, QO_FORMAT_AVSEEK_FLAG_NORMAL); }, -1,
         nullptr, nullptr},
        {"fmt_seek_pos(0)", [&] { return d.fmt_seek_pos(0, 0, 0); }, -1, nullptr, nullptr},
        {"fmt_close(0)", [&] { return d.fmt_close(0); }, -1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        check(c);
    }
    // Rebuilds the frame as it was before the refused read, mark included, so that one byte
    // comparison covers all its fields.
    QO_FORMAT_FRAME_S zero{};
    zero.u32UserData = 0x5a5a;
    EXPECT_EQ(std::memcmp(&untouched, &zero, sizeof zero), 0) << "a refused read wrote the frame";
    ASSERT_NE(delivered.pu8Addr, nullptr) << "a refused free released the frame";
    EXPECT_TRUE(disc.title().matches(0, delivered.pu8Addr, delivered.u32Len));
    // The handle itself is unharmed: get-info and the next read still work.
    EXPECT_EQ(d.fmt_getinfo(h, &info), 0);
    EXPECT_EQ(info.u32ProgramNum, 1u);
    QO_FORMAT_FRAME_S next{};
    ASSERT_EQ(d.fmt_read(h, &next), 0);
    // The second frame must begin where the first one ended. If a refused read had consumed data,
    // next would start further on.
    EXPECT_TRUE(disc.title().matches(delivered.u32Len, next.pu8Addr, next.u32Len));
    EXPECT_EQ(d.fmt_free(h, &next), 0);
    EXPECT_EQ(d.fmt_free(h, &delivered), 0);
    // A successful free also clears the frame's pointer, which is why the non-null check after the
    // refused calls shows that the frame was not released.
    EXPECT_EQ(delivered.pu8Addr, nullptr);
    EXPECT_EQ(d.fmt_close(h), 0);
}

TEST_F(NullHandleTest, ExportedDiscFunctions)
{
    auto bluray_open = qo_test::exported<int (*)(BLURAY_INFO_S *, const char *)>("bluray_open");
    auto parse = qo_test::exported<int (*)(BLURAY_INFO_S *, char *)>("blurayParsefilename");
    auto check_disc = qo_test::exported<int (*)(BLURAY_INFO_S *)>("check_disc_info");
    auto invoke = qo_test::exported<int (*)(QO_HANDLE, BLURAY_INVOKE_ID_E, void *)>("bluray_invoke");
    // Stops the test here if an export is missing, since the rows below would otherwise call
    // through a null pointer.
    ASSERT_TRUE(bluray_open && parse && check_disc && invoke);

    // Stays all zero, which makes it a record without a disc for check_disc_info. Its address also
    // serves as the non-zero handle in the row with a NULL argument.
    BLURAY_INFO_S record{};
    int32_t flag = 1;
    const Case cases[] = {
        {"bluray_open(NULL record)", [&] { return bluray_open(nullptr, "/scripted/disc"); }, -1, nullptr, nullptr},
        {"bluray_open(NULL path)", [&] { return bluray_open(&record, nullptr); }, -1, nullptr, nullptr},
        {"blurayParsefilename(NULL)", [&] { return parse(&record, nullptr); }, -1, nullptr, nullptr},
        {"check_disc_info(no disc)", [&] { return check_disc(&record); }, -1, nullptr, nullptr},
        {"bluray_invoke(0)", [&] { return invoke(0, BLURAY_INVOKE_SETSEEKFLAG, &flag); }, -1, nullptr, nullptr},
        {"bluray_invoke(NULL argument)",
         [&] { return invoke(reinterpret_cast<QO_HANDLE>(&record), BLURAY_INVOKE_GETPROGRAMMENUM, nullptr); }, -1,
         nullptr, nullptr},
    };
    for (const Case &c : cases) {
        check(c);
    }
    BLURAY_INFO_S zero{};
    EXPECT_EQ(std::memcmp(&record, &zero, sizeof zero), 0) << "a refused call changed the record";
    // None of them reached the disc library.
    EXPECT_TRUE(bd_double::allCalls().empty()) << bd_double::allCalls().begin()->first;
}

TEST_F(NullHandleTest, HandleWithoutFindStream)
{
    // Find-stream failed (no disc): the handle refuses reads and seeks,
    // still describes an empty file, and closes.
    const auto &d = demuxer();
    bd_double::reset(); // no disc at all
    QO_HANDLE h = 0;
    ASSERT_EQ(d.fmt_open(kLocator, hostProtocol(), &h), 0);
    EXPECT_EQ(d.fmt_find_stream(h, nullptr), -1);
    QO_FORMAT_FILE_INFO_S info{};
    // A value that get-info must overwrite. Starting from 0 would not show whether the field was
    // written at all.
    info.u32ProgramNum = 77;
    EXPECT_EQ(d.fmt_getinfo(h, &info), 0);
    EXPECT_EQ(info.u32ProgramNum, 0u);
    QO_FORMAT_FRAME_S frame{};
    QO_S32 read = d.fmt_read(h, &frame);
    // Both codes are accepted, and the seeks below need only be negative: the test fixes the
    // refusal and not which code reports it.
    EXPECT_TRUE(read == -2 || read == -1) << read;
    EXPECT_EQ(frame.pu8Addr, nullptr);
    EXPECT_LT(d.fmt_seek_pos(h, 0, 0), 0);
    EXPECT_LT(d.fmt_seek_pts(h, scripted::kVideoPid, 0, QO_FORMAT_AVSEEK_FLAG_NORMAL), 0);
    EXPECT_EQ(d.fmt_close(h), 0);
    // No disc was opened, so none may be closed.
    EXPECT_GE(bd_double::calls("bd_open"), 1);
    EXPECT_EQ(bd_double::calls("bd_close"), 0);
}

TEST_F(NullHandleTest, ClosingHandle)
{
    const auto &d = demuxer();
    QO_HANDLE h = 0;
    ASSERT_EQ(d.fmt_open(kLocator, hostProtocol(), &h), 0);
    ASSERT_EQ(d.fmt_find_stream(h, nullptr), 0);
    // Marks the handle as closing without closing it, so it stays valid for the rows below and for
    // fmt_close. As check() also compares library calls, each row proves that the library is left
    // alone from here on.
    ASSERT_EQ(d.fmt_invoke(h, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr), 0);
    // The refusals differ: read and seek by position return -2, seek by time returns -1, and all
    // are silent. Get-info still answers from what find-stream gathered, and its row returns the
    // programme count, 1, in place of a status.
    const Case cases[] = {
        {"fmt_read while closing",
         [&] {
             QO_FORMAT_FRAME_S frame{};
             QO_S32 r = d.fmt_read(h, &frame);
             return frame.pu8Addr == nullptr ? r : 99;
         },
         -2, nullptr, nullptr},
        {"fmt_seek_pos while closing", [&] { return d.fmt_seek_pos(h, 0, 0); }, -2, nullptr, nullptr},
        {"fmt_seek_pts while closing",
         [&] { return d.fmt_seek_pts(h, scripted::kVideoPid, 1000, QO_FORMAT_AVSEEK_FLAG_NORMAL); }, -1, nullptr,
         nullptr},
        {"fmt_getinfo while closing",
         [&] {
             QO_FORMAT_FILE_INFO_S info{};
             return d.fmt_getinfo(h, &info) == 0 ? static_cast<long long>(info.u32ProgramNum) : -1;
         },
         1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        check(c);
    }
    EXPECT_EQ(d.fmt_close(h), 0);
}

} // namespace
