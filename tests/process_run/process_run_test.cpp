// SPDX-License-Identifier: LGPL-2.1-or-later
// What qohost and mkdisc read back from a helper program: its exit status and
// the last line it wrote on standard error, or why it could not start; and
// where a program named on its own or by a path is found.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process_run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct RunCase {
    const char *what;
    std::vector<std::string> argv;
    int exitStatus;
    std::string lastError;
};

TEST(ProcessRun, ReportsTheExitStatusAndTheLastLineOnStandardError)
{
    const RunCase cases[] = {
        {"success, nothing said", {"true"}, 0, ""},
        {"the last of several lines, without its line end",
         {"sh", "-c", "echo first >&2; printf 'last\\r\\n\\n' >&2; exit 3"},
         3,
         "last"},
        {"standard output is not standard error", {"sh", "-c", "echo out; echo err >&2"}, 0, "err"},
        {"standard input is empty", {"sh", "-c", "cat >&2; exit 4"}, 4, ""},
        {"killed by a signal", {"sh", "-c", "echo dying >&2; kill -KILL $$"}, -1, "dying"},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.what);
        const process_run::Outcome outcome = process_run::run(c.argv);
        EXPECT_EQ(outcome.exitStatus, c.exitStatus);
        EXPECT_EQ(outcome.lastError, c.lastError);
    }
}

TEST(ProcessRun, AProgramThatCannotStartIsToldWhy)
{
#ifdef QO_UNDER_EMULATOR
    GTEST_SKIP() << "qemu-arm runs vfork as fork: a failed exec comes back as the child's exit 127";
#endif
    const process_run::Outcome outcome = process_run::run({"/nonexistent/program"});
    EXPECT_EQ(outcome.exitStatus, -1);
    EXPECT_EQ(outcome.lastError, std::strerror(ENOENT));
}

// PATH set for one test and put back after it.
class ProcessRunPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char *path = std::getenv("PATH")) {
            saved_ = path;
        }
        makeFile("tool", 0755);
        makeFile("plain", 0644);
    }
    void TearDown() override
    {
        if (saved_) {
            setenv("PATH", saved_->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }
    void makeFile(const std::string &name, mode_t mode)
    {
        const fs::path file = folder_.path() / name;
        std::ofstream(file) << "#!/bin/sh\n";
        chmod(file.c_str(), mode);
    }

    qo_test::TempFolder folder_{"process-run"};
    std::optional<std::string> saved_;
};

TEST_F(ProcessRunPath, FindsAnExecutableOnPathOrByItsOwnPath)
{
    const std::string folder = folder_.path().string();
    setenv("PATH", ("/nonexistent:" + folder).c_str(), 1);
    struct Case {
        std::string name;
        std::optional<std::string> found;
    } cases[] = {
        {"tool", folder + "/tool"},
        {"plain", std::nullopt}, // not executable
        {"missing", std::nullopt},
        {folder + "/plain", folder + "/plain"}, // a path is taken as it stands, when it exists
        {"/nonexistent/ffmpeg", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(process_run::findProgram(c.name), c.found);
    }
}

TEST_F(ProcessRunPath, WithoutPathLooksWhereTheCLibraryWould)
{
    unsetenv("PATH");
    const std::optional<std::string> sh = process_run::findProgram("sh");
    ASSERT_TRUE(sh.has_value());
    EXPECT_TRUE(*sh == "/usr/bin/sh" || *sh == "/bin/sh") << *sh;
}

} // namespace
