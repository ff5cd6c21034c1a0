// SPDX-License-Identifier: LGPL-2.1-or-later
#include "watched_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "alloc_fault.h"
#include "disc_count.h"
#include "loaded_plugin.h"
#include "stdout_capture.h"

namespace guard_test::watched {

namespace {
constexpr unsigned kSessionSeconds = 120; // under emulation too
} // namespace

// Every count is taken before and after the session and reported as a difference, so what an
// earlier test left behind is not charged to this one.
Outcome runWatched(const std::string &locator)
{
    static auto enable = qo_test::exported<void (*)(QO_BOOL)>("PLAYER_DBG_Enable");
    long blocks = alloc_fault::live();
    int discs = disc_count::discsOpen(), infos = disc_count::titleInfosAlive(), stray = disc_count::strayCloses();
    Outcome o;
    qo_test::StdoutCapture capture;
    enable(QO_TRUE);
    // Unless handled, SIGALRM ends the process, so a session that hangs cannot stall the run;
    // alarm(0) cancels it once the session returns.
    alarm(kSessionSeconds);
    o.session = playThroughPlugin(locator, false);
    alarm(0);
    enable(QO_FALSE);
    o.diagnostics = capture.finish();
    o.liveBlocks = alloc_fault::live() - blocks;
    o.discsOpen = disc_count::discsOpen() - discs;
    o.titleInfos = disc_count::titleInfosAlive() - infos;
    o.strayCloses = disc_count::strayCloses() - stray;
    return o;
}

// The empty problem also requires that fmt_open and fmt_close succeeded and that no read gave an
// unexpected answer.
void expectClean(const Outcome &o)
{
    EXPECT_EQ(o.session.problem, "");
    EXPECT_EQ(o.liveBlocks, 0) << "plug-in blocks left behind";
    EXPECT_EQ(o.discsOpen, 0) << "a disc left open";
    EXPECT_EQ(o.titleInfos, 0) << "title information not released";
    EXPECT_EQ(o.strayCloses, 0) << "a disc closed twice or never opened";
}

void expectPlays(const Outcome &o)
{
    expectClean(o);
    EXPECT_EQ(o.session.findStream, 0);
    EXPECT_TRUE(o.session.ended) << "reads did not end within the title's size";
}

// The refusal has to come from find-stream: expectClean demands an empty problem, so a locator
// already refused by fmt_open fails here.
void expectRefused(const Outcome &o, const std::string &line)
{
    expectClean(o);
    EXPECT_EQ(o.session.findStream, -1);
    EXPECT_NE(o.diagnostics.find(line), std::string::npos) << "no line \"" << line << "\" in:\n" << o.diagnostics;
}

} // namespace guard_test::watched
