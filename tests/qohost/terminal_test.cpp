// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost at a terminal and in pipes: the progress bar fits the terminal and
// goes with Ctrl-C, a closed pipe ends a play as it ends any pipe writer,
// each chunk takes one write, and a process whose lookup order defeats the
// seek flag is told so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_bytes.h"
#include "process_runner.h"
#include "test_discs.h"

// Runs qohost with its standard error on a pseudo-terminal, or inside shell pipes and under
// strace, and checks what it draws, how it ends and how it writes. For the terminal tests
// spawnOnTerminal starts the child, drain collects the screen output and reaps the child, and
// barLines cuts that output into the successive drawings of the bar. The caller owns the terminal
// descriptor and closes it after drain. The other tests go through runProgram and look at exit
// codes, error text or a trace.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using namespace qohost_test;

struct Spawned {
    pid_t pid = -1;
    int status = 0;
};

// qohost with standard error on a pseudo-terminal of this width and
// standard output on `out` (a descriptor of the caller's).
pid_t spawnOnTerminal(const std::vector<std::string> &args, int columns, int *terminal, int out)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    int slave = -1;
    if (openpty(terminal, &slave, nullptr, nullptr, &size) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 does not carry the close-on-exec flag, so a caller may open its
    // descriptors with O_CLOEXEC and the child still gets its standard output, but not the
    // originals.
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
    std::vector<std::string> argv{QOHOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> raw;
    for (auto &arg : argv) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);
    pid_t child = -1;
    // Starts QOHOST_PATH directly, without a PATH search and without the emulator words that
    // runQohost adds.
    if (posix_spawn(&child, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
        child = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy. Were this one left open, the terminal would not report its end
    // when the child goes, and drain would wait out its timeout.
    close(slave);
    return child;
}

// Everything the terminal shows until the child has gone (or timeout).
std::string drain(int terminal, pid_t child, int *status, int timeoutMs = 20000)
{
    std::string shown;
    char buffer[4096];
    // Only idle polls count towards the limit: 20000 ms is 400 polls of 50 ms without output, and
    // any output read in between adds nothing.
    for (int waited = 0; waited < timeoutMs;) {
        pollfd ready{terminal, POLLIN, 0};
        int n = poll(&ready, 1, 50);
        if (n > 0) {
            ssize_t got = read(terminal, buffer, sizeof buffer);
            if (got <= 0) {
                break; // the slave side is closed: the child has gone
            }
            shown.append(buffer, size_t(got));
        } else {
            waited += 50;
        }
    }
    waitpid(child, status, 0);
    return shown;
}

// Each drawing runs from a carriage return to the erase sequence after it: "\r50%\x1b[K\r\x1b[K"
// gives "50%" and "", the empty one being a cleared bar.
std::vector<std::string> barLines(const std::string &shown)
{
    std::vector<std::string> drawn;
    size_t at = 0;
    while ((at = shown.find('\r', at)) != std::string::npos) {
        size_t end = shown.find("\x1b[K", at);
        // The terminal turns "\n" into "\r\n", so later text has carriage returns too; with no
        // erase sequence after them they are not drawings.
        if (end == std::string::npos) {
            break;
        }
        drawn.push_back(shown.substr(at + 1, end - at - 1));
        at = end;
    }
    return drawn;
}

// ASAN_OPTIONS as the test runs with, plus one more (inert without ASan).
std::string asanOptionsWith(const std::string &option)
{
    const char *asan = std::getenv("ASAN_OPTIONS");
    // With "a=1" set, the result is "ASAN_OPTIONS=a=1:" and the option; unset or empty, the colon
    // is left out.
    return "ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + option;
}

class QohostTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        disc_ = presetDisc("basic");
        locator_ = locatorOf(disc_);
    }
    fs::path disc_;
    std::string locator_;
};

TEST_F(QohostTerminal, TheProgressBarFitsTheTerminalAndIsClearedAtTheEnd)
{
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (int columns : {120, 40, 20}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        int terminal = -1;
        pid_t child = spawnOnTerminal({"play", locator_}, columns, &terminal, devnull);
        ASSERT_GT(child, 0);
        int status = 0;
        std::string shown = drain(terminal, child, &status);
        close(terminal);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
        auto drawn = barLines(shown);
        // At least one visible drawing and the final clearing one; this also makes front() and
        // back() valid.
        ASSERT_GE(drawn.size(), 2u) << shown;
        for (const std::string &line : drawn) {
            // The last column stays free, so 40 columns allow 39 bytes; a line that filled the
            // width could wrap, and a carriage return would not get back to its start.
            EXPECT_LE(int(line.size()), columns - 1) << line;
        }
        EXPECT_NE(drawn.front().find('%'), std::string::npos) << drawn.front();
        EXPECT_TRUE(drawn.back().empty()) << "the bar is cleared before the summary";
        EXPECT_NE(shown.find("played 1873920 bytes"), std::string::npos) << shown;
    }
    close(devnull);
}

// The output is a pipe nobody reads: the play blocks in its first write with
// the bar on screen; Ctrl-C then clears the bar before qohost ends.
TEST_F(QohostTerminal, CtrlCClearsTheProgressBar)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    int terminal = -1;
    pid_t child = spawnOnTerminal({"play", locator_, "-o", "-"}, 80, &terminal, pipeEnds[1]);
    // Leaves the child as the pipe's only writer. The read end stays open until the child has
    // gone, as closing it earlier would end the play by SIGPIPE instead of leaving it blocked.
    close(pipeEnds[1]);
    ASSERT_GT(child, 0);
    std::string shown;
    char buffer[4096];
    // Waits for a percent sign before the signal is sent, so that there is a bar to clear; 200
    // silent polls of 50 ms give up after about ten seconds.
    for (int tries = 0; tries < 200 && shown.find('%') == std::string::npos; ++tries) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 50) > 0) {
            ssize_t got = read(terminal, buffer, sizeof buffer);
            if (got > 0) {
                shown.append(buffer, size_t(got));
            }
        }
    }
    ASSERT_NE(shown.find('%'), std::string::npos) << "the bar is drawn";
    kill(child, SIGINT);
    int status = 0;
    shown += drain(terminal, child, &status);
    close(terminal);
    close(pipeEnds[0]);
    // qohost has to die of SIGINT itself, not exit with a code, so that its parent can see the
    // interruption.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    // Keeps size() - 4 below from wrapping around; the sequence is four bytes long: the carriage
    // return, escape, "[" and "K".
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << "the last thing on the terminal clears the line";
}

TEST_F(QohostTerminal, AClosedPipeEndsThePlayQuietlyBySigpipe)
{
    ProcessOutput run = runProgram(
        {"bash", "-c",
         std::string(QOHOST_PATH) + " play '" + locator_ + "' -o - | head -c 1000 >/dev/null; exit ${PIPESTATUS[0]}"});
    // PIPESTATUS is bash's, hence no plain sh: its first element is qohost's status, not head's,
    // and bash reports a death by signal as 128 plus the signal number.
    EXPECT_EQ(run.exitCode, 128 + SIGPIPE);
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(QohostTerminal, EachChunkTakesOneWrite)
{
    if (!haveProgram("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    fs::path scratch = scratchFolder("writes");
    // strace is limited to writes on the played file, so the JSON summary on standard output is
    // not counted, and its trace goes to a file of its own.
    fs::path played = scratch / "played.m2ts", trace = scratch / "trace";
    // LeakSanitizer cannot work under ptrace.
    ProcessOutput run = runProgram({"env", asanOptionsWith("detect_leaks=0"), "strace", "-f", "-qq", "-e",
                                    "trace=write", "-P", played.string(), "-o", trace.string(), QOHOST_PATH, "play",
                                    locator_, "-o", played.string(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    nlohmann::json summary = nlohmann::json::parse(run.out);
    size_t writes = 0;
    for (const std::string &line : lines(qo_test::fileText(trace))) {
        // A call that strace splits between threads is counted once, because its "resumed" line
        // has no "write(".
        writes += line.find("write(") != std::string::npos;
    }
    EXPECT_EQ(writes, summary["chunks"].get<size_t>());
}

// Preloading libbluray puts its bd_seek_time before the extension library's.
TEST_F(QohostTerminal, SaysWhenLibblurayComesBeforeTheExtensionLibrary)
{
    ProcessOutput libdir = runProgram({"pkg-config", "--variable=libdir", "libbluray"});
    // Without an answer from pkg-config this is a bare file name, and the test skips unless the
    // working folder has such a file.
    fs::path library = fs::path(lines(libdir.out).empty() ? "" : lines(libdir.out)[0]) / "libbluray.so.2";
    if (!fs::exists(library)) {
        GTEST_SKIP() << "libbluray.so.2 not found";
    }
    // env sets the preload for the child alone. The ASan option stops its runtime from refusing to
    // start when another library is loaded before it.
    ProcessOutput wrong =
        runProgram({"env", "LD_PRELOAD=" + library.string(), asanOptionsWith("verify_asan_link_order=0"), QOHOST_PATH,
                    "seek", locator_, "--at", "30"});
    // The lookup order earns a warning, not a failure: the seek still succeeds.
    EXPECT_EQ(wrong.exitCode, 0) << wrong.err;
    EXPECT_NE(wrong.err.find("qohost: warning: this process calls bd_seek_time of " + library.string()),
              std::string::npos)
        << wrong.err;
    EXPECT_NE(wrong.err.find("the seek flag has no effect"), std::string::npos) << wrong.err;

    // The same seek without the preload must print no warning, which shows that the text above
    // comes from the lookup order.
    ProcessOutput right = runQohost({"seek", locator_, "--at", "30"});
    EXPECT_EQ(right.exitCode, 0);
    EXPECT_TRUE(right.err.empty()) << right.err;
}

} // namespace
