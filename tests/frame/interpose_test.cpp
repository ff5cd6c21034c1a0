// SPDX-License-Identifier: LGPL-2.1-or-later
// The plug-in's calls to its own exported printers bind through the dynamic
// symbol table: with the process defining PLAYER_DBG_Printf and PLAYER_Printf
// (as a host may), the plug-in's reports reach the process's definitions.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "loaded_plugin.h"
#include "stdout_capture.h"
#include "svr_common.h"

namespace {

struct Report {
    std::string file;
    std::string func;
    std::string message; // "(NULL)" for a NULL message
    QO_S32 code;
};

std::vector<Report> reports;
std::vector<std::string> freeLines;

} // namespace

extern "C" void PLAYER_DBG_Printf(const QO_CHAR *pszFile, const QO_CHAR *pszFunc, QO_U32, const QO_CHAR *pszStr,
                                  QO_S32 s32Ret)
{
    reports.push_back({pszFile ? pszFile : "(NULL)", pszFunc ? pszFunc : "(NULL)", pszStr ? pszStr : "(NULL)", s32Ret});
}

extern "C" void PLAYER_Printf(const QO_CHAR *file, QO_S32, QO_CHAR *fmt, ...)
{
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    freeLines.push_back(std::string(file) + ": " + line);
}

namespace {

class InterposeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded before the records are cleared: a test sees only its own reports.
        qo_test::plugin();
        reports.clear();
        freeLines.clear();
    }
};

TEST_F(InterposeTest, PluginReportsReachTheProcessDefinitions)
{
    qo_test::StdoutCapture out;
    // Diagnostics stay off in the plug-in: the process's printers decide.
    EXPECT_EQ(qo_test::protocol().url_find(nullptr), -1);
    EXPECT_EQ(qo_test::protocol().url_find("dvd:/x"), -1);
    EXPECT_EQ(qo_test::demuxer().fmt_find("bluray:/x", nullptr), 0);
    EXPECT_EQ(qo_test::demuxer().fmt_find("", nullptr), -1);
    EXPECT_EQ(out.finish(), "") << "the plug-in's own printers were called";

    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].file, "svr_bluray");
    EXPECT_EQ(reports[0].func, "SVR_BLURAY_Find");
    EXPECT_EQ(reports[0].message, "input url is null");
    EXPECT_EQ(reports[0].code, -1);
    EXPECT_EQ(reports[1].message, "not bluray protocol");
    EXPECT_EQ(reports[2].file, "svr_bluraydec");
    EXPECT_EQ(reports[2].func, "BLURAY_DEMUXER_Find");
    EXPECT_EQ(reports[2].message, "bluray url is illegal.");
    ASSERT_EQ(freeLines.size(), 1u);
    EXPECT_EQ(freeLines[0], "svr_bluraydec: url: bluray:/x ");
}

// Also a call inside the common module itself goes through the table.
TEST_F(InterposeTest, CommonModuleReportBindsThroughTheProcess)
{
    auto avgFps = qo_test::exported<QO_S32 (*)(QO_U32, QO_U32, QO_U32)>("PLAYER_GetAvgDecFps");
    ASSERT_NE(avgFps, nullptr);
    EXPECT_EQ(avgFps(0, 0, 1080), 40);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file, "svr_common");
    EXPECT_EQ(reports[0].func, "PLAYER_GetAvgDecFps");
    EXPECT_EQ(reports[0].message, "(NULL)");
    EXPECT_EQ(reports[0].code, 40);
}

// The plug-in's own definitions are still there for a host that has none.
TEST_F(InterposeTest, PluginStillExportsItsOwnPrinters)
{
    void *own = qo_test::plugin().symbol("PLAYER_DBG_Printf");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, reinterpret_cast<void *>(&PLAYER_DBG_Printf));
    EXPECT_NE(qo_test::plugin().symbol("PLAYER_Printf"), reinterpret_cast<void *>(&PLAYER_Printf));
}

} // namespace
