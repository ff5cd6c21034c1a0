// SPDX-License-Identifier: LGPL-2.1-or-later
// The two printers and their switch, reached through the loaded library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "plugin_fixture.h"
#include "stdout_capture.h"

namespace {

using DbgPrintfFn = void (*)(const QO_CHAR *, const QO_CHAR *, QO_U32, const QO_CHAR *, QO_S32);
using PrintfFn = void (*)(const QO_CHAR *, QO_S32, QO_CHAR *, ...);

// Resolves both printers by their exported names for each test. The function types given to fn
// must match the library's definitions, because a lookup by name cannot check them.
class DiagnosticsTest : public PluginTest {
protected:
    void SetUp() override
    {
        // Nothing else may hold the library: the flag must be the one of a fresh load.
        void *already = dlopen(QO_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
        // With RTLD_NOLOAD, dlopen gives a handle only if the library is already resident, and
        // that handle counts as one more reference. It is returned here, or the probe itself would
        // keep the library loaded. Afterwards the pointer is only compared with null.
        if (already != nullptr) {
            dlclose(already);
        }
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // flag left over from an earlier one.
        ASSERT_EQ(already, nullptr) << "the plug-in is still loaded from an earlier test";
        PluginTest::SetUp();
        report = fn<DbgPrintfFn>("PLAYER_DBG_Printf");
        freeLine = fn<PrintfFn>("PLAYER_Printf");
        ASSERT_NE(report, nullptr);
        ASSERT_NE(freeLine, nullptr);
    }

    // Both printers once, with what they wrote.
    std::string printBoth()
    {
        // The capture starts before the first call, so an empty result means that neither printer
        // wrote anything. The arguments below belong to kReportLine and kFreeLine and must change
        // together with them.
        qo_test::StdoutCapture out;
        report("dir/svr_bluray", "SVR_BLURAY_Find", 42, "not bluray protocol", -1);
        freeLine("svr_bluraydec", 7, const_cast<QO_CHAR *>("url: %s "), "bluray:/x");
        return out.finish();
    }

    DbgPrintfFn report = nullptr;
    PrintfFn freeLine = nullptr;
};

// The directory part of "dir/svr_bluray" is gone, and the code -1 appears as its 32-bit pattern.
const std::string kReportLine = "[Orvant]: [svr_bluray:SVR_BLURAY_Find:42], not bluray protocol, ret 0xffffffff \n";
// Two blanks precede the line break: one ends the message "url: %s ", the other is added by the
// printer.
const std::string kFreeLine = "[Orvant][svr_bluraydec:7], url: bluray:/x  \n";

TEST_F(DiagnosticsTest, SilentAfterLoadUntilEnabled)
{
    // This must come before enableDiagnostics, as it checks the state right after loading.
    EXPECT_EQ(printBoth(), "");
    {
        qo_test::StdoutCapture out;
        format().stProtocolFun.url_find(nullptr);
        format().stDemuxerFun.fmt_find("bluray:/x", nullptr);
        EXPECT_EQ(out.finish(), "") << "the plug-in's own reports";
    }
    enableDiagnostics(QO_TRUE);
    EXPECT_EQ(printBoth(), kReportLine + kFreeLine);
}

// Any non-zero flag enables the failure report; only exactly 1 the free line.
TEST_F(DiagnosticsTest, FlagValues)
{
    struct FlagCase {
        unsigned flag;
        bool reports;
        bool freeLines;
    };
    // 0x100 has a zero low byte, so a flag cut to eight bits would look switched off. 0 comes last
    // to show that output stops again after it was enabled.
    const FlagCase cases[] = {
        {1, true, true}, {2, true, false}, {0x100, true, false}, {0xFFFFFFFFu, true, false}, {0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        enableDiagnostics(c.flag);
        // Flag 2, for example, must give kReportLine alone, and flag 0 an empty text.
        EXPECT_EQ(printBoth(), (c.reports ? kReportLine : "") + (c.freeLines ? kFreeLine : ""));
    }
}

TEST_F(DiagnosticsTest, FailureReportLines)
{
    struct ReportCase {
        const char *file;
        const char *func;
        QO_U32 line;
        const char *message;
        QO_S32 code;
        std::string expected;
    };
    // The file name shown is what follows the last slash, so "trailing/" leaves it empty. An empty
    // message is still printed, while a null message or a null file silences the report.
    const ReportCase cases[] = {
        {"some/dir/svr_bluray", "SVR_BLURAY_Find", 42, "not bluray protocol", -1, kReportLine},
        {"svr_bluray", "SVR_BLURAY_Read", 7, "read", 0x12000,
         "[Orvant]: [svr_bluray:SVR_BLURAY_Read:7], read, ret 0x12000 \n"},
        {"/abs/path/x.cpp", "f", 0, "m", 0, "[Orvant]: [x.cpp:f:0], m, ret 0x0 \n"},
        {"trailing/", "f", 1, "m", -2, "[Orvant]: [:f:1], m, ret 0xfffffffe \n"},
        // The line is printed as a signed decimal.
        {"a", "f", 0xFFFFFFFFu, "m", 1, "[Orvant]: [a:f:-1], m, ret 0x1 \n"},
        // Only the exact four letters "null" silence a report.
        {"a", "f", 3, "NULL", -1, "[Orvant]: [a:f:3], NULL, ret 0xffffffff \n"},
        {"a", "f", 3, "nullx", -1, "[Orvant]: [a:f:3], nullx, ret 0xffffffff \n"},
        {"a", "f", 3, "", -1, "[Orvant]: [a:f:3], , ret 0xffffffff \n"},
        {"a", "f", 3, "null", -1, ""},
        {"a", "f", 3, nullptr, -1, ""},
        {nullptr, "f", 3, "message", -1, ""},
    };
    enableDiagnostics(QO_TRUE);
    for (const auto &c : cases) {
        // One case has a null message, which is replaced here for the trace only; the printer
        // still receives the null.
        SCOPED_TRACE(c.message ? c.message : "(NULL message)");
        qo_test::StdoutCapture out;
        report(c.file, c.func, c.line, c.message, c.code);
        EXPECT_EQ(out.finish(), c.expected);
    }
}

TEST_F(DiagnosticsTest, FreeFormatLinesAreCutAt2046Characters)
{
    enableDiagnostics(QO_TRUE);
    const std::string prefix = "[Orvant][svr_bluraydec:7], ";
    const std::string longMessage(3000, 'm');
    const std::string longFile(2100, 'f');
    struct LineCase {
        const char *what;
        const char *file;
        std::string message;
        std::string expected;
    };
    // The prefix has 27 characters, so 2019 of the 3000 message characters remain. With the long
    // file name, 9 characters of "[Orvant][" leave room for 2037 of its 2100, and line number and
    // message are lost. The blank and line break come on top, 2048 characters in all.
    const LineCase cases[] = {
        {"short", "dir/svr_bluraydec", "hello", prefix + "hello \n"},
        {"3000 characters", "svr_bluraydec", longMessage, prefix + longMessage.substr(0, 2046 - prefix.size()) + " \n"},
        {"exactly filling", "svr_bluraydec", std::string(2046 - prefix.size(), 'e'),
         prefix + std::string(2046 - prefix.size(), 'e') + " \n"},
        {"a prefix longer than the line", longFile.c_str(), "lost", ("[Orvant][" + longFile).substr(0, 2046) + " \n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qo_test::StdoutCapture out;
        freeLine(c.file, 7, const_cast<QO_CHAR *>("%s"), c.message.c_str());
        const std::string written = out.finish();
        // Comparing the lengths first gives a readable failure where the texts are some 2000
        // characters long.
        EXPECT_EQ(written.size(), c.expected.size());
        EXPECT_EQ(written, c.expected);
    }
}

TEST_F(DiagnosticsTest, FreeFormatLineFormatsItsValuesAndFlushes)
{
    enableDiagnostics(QO_TRUE);
    qo_test::StdoutCapture out;
    // The second value does not fit in 32 bits, so reading it with the wrong width would show in
    // the number.
    freeLine("svr_bluray", 12, const_cast<QO_CHAR *>("%d bytes at %lld, %s"), 384, 123456789012LL, "ok");
    // Visible before the test flushes anything: the printer flushed.
    EXPECT_EQ(out.unflushed(), "[Orvant][svr_bluray:12], 384 bytes at 123456789012, ok \n");
    // A message ending in a newline gets its own line break after the blank.
    freeLine("svr_bluraydec", 3, const_cast<QO_CHAR *>("too long \n"));
    // finish() returns everything since the capture began, so the first line is expected again.
    EXPECT_EQ(out.finish(),
              "[Orvant][svr_bluray:12], 384 bytes at 123456789012, ok \n[Orvant][svr_bluraydec:3], too long \n \n");
}

} // namespace
