// SPDX-License-Identifier: LGPL-2.1-or-later
// An ordinary open of a good disc writes nothing to standard error unless
// the host turned diagnostics on; with them on, libbluray's own messages
// pass as they are. libbluray's message mask belongs to the whole process:
// after any open it is what the process had set, also when the host opens
// discs on several threads at once.
#include <gtest/gtest.h>

#include <libbluray/log_control.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "guard_disc.h"
#include "loaded_plugin.h"
#include "session.h"
#include "stdout_capture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

using EnableFn = void (*)(QO_BOOL);

struct Case {
    const char *name;
    bool image;
    QO_BOOL diagnostics;
};

constexpr Case kCases[] = {
    {"folder, diagnostics off", false, QO_FALSE},
    {"folder, diagnostics on", false, QO_TRUE},
    {"image, diagnostics off", true, QO_FALSE},
    {"image, diagnostics on", true, QO_TRUE},
};

TEST(QuietOpen, NothingOnStandardErrorUnlessDiagnosticsAreOn)
{
    qo_test::TempFolder folder("qo-guard-quiet");
    fs::path dir = folder.path() / "disc";
    mkdisc::writeDisc(guard_test::twoTitles(false), dir);
    fs::path image = folder.path() / "disc.iso";
    bool haveImage = guard_test::writeImage(dir, image);
    auto enable = qo_test::exported<EnableFn>("PLAYER_DBG_Enable");
    ASSERT_NE(enable, nullptr);
    // A mask of the process's own choosing, which the open must hand back.
    const uint32_t processMask = DBG_CRIT | DBG_JNI;
    const uint32_t before = bd_get_debug_mask();
    bd_set_debug_mask(processMask);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.image && !haveImage) {
            continue; // genisoimage is not installed
        }
        enable(c.diagnostics);
        std::string path = (c.image ? image : dir).string();
        std::string text;
        guard_test::Session s;
        {
            qo_test::StdoutCapture stdoutToo; // the plug-in's own reports
            qo_test::StdoutCapture standardError(STDERR_FILENO);
            s = guard_test::playThroughPlugin("bluray:" + path + "?playlist=1", false);
            text = standardError.finish();
        }
        enable(QO_FALSE);
        EXPECT_EQ(s.findStream, 0);
        EXPECT_TRUE(s.ended);
        EXPECT_EQ(bd_get_debug_mask(), processMask) << "the process's mask was not put back";
        if (c.diagnostics) {
            // The file layer gives libbluray no path, which it says at the
            // critical level: proof that its messages are not held back.
            EXPECT_NE(text.find("failed opening UDF image"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
    }
    bd_set_debug_mask(before);
}

// Whether this process can start a thread: qemu-arm 7.2 cannot on some
// hosts (the child that tries dies of SIGSEGV, as any program would).
bool threadsStart()
{
    pid_t child = fork();
    if (child == 0) {
        std::thread([] {}).join();
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Threads opening byte sources at once, every open quiet: each saves and
// puts back the mask in turn, and the last one to finish hands back the
// process's own. Before, an open that saved the 0 another had set left the
// process silenced for good (libbluray's mask at 0 after most rounds).
TEST(QuietOpen, OpensOnSeveralThreadsAtOnceHandTheMaskBack)
{
    if (!threadsStart()) {
        GTEST_SKIP() << "no thread can start in this process (emulation)";
    }
    qo_test::TempFolder folder("qo-guard-quiet-threads");
    fs::path dir = folder.path() / "disc";
    mkdisc::writeDisc(guard_test::twoTitles(false), dir);
    const std::string locator = "bluray:" + dir.string() + "?playlist=1";
    const QO_FORMAT_PROTOCOL_FUN_S &protocol = qo_test::protocol();
    const uint32_t processMask = DBG_CRIT | DBG_JNI;
    const uint32_t before = bd_get_debug_mask();
    bd_set_debug_mask(processMask);
    constexpr int kRounds = 8, kThreads = 4, kOpensEach = 2;
    std::atomic<int> opened{0};
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int n = 0; n < kOpensEach; ++n) {
                    QO_HANDLE h = 0;
                    if (protocol.url_open(locator.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h) == 0) {
                        ++opened;
                        protocol.url_close(h);
                    }
                }
            });
        }
        for (std::thread &t : threads) {
            t.join();
        }
        ASSERT_EQ(bd_get_debug_mask(), processMask) << "after round " << round;
    }
    EXPECT_EQ(opened.load(), kRounds * kThreads * kOpensEach);
    bd_set_debug_mask(before);
}

} // namespace
