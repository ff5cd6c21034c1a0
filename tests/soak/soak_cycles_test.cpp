// SPDX-License-Identifier: LGPL-2.1-or-later
// Soak: 10,000 host sessions (open, find-stream, get-info, reads, a time
// seek and its seek frame, a byte seek, close) on a generated disc through
// real libbluray. Every session must leave no plug-in block behind, and the
// process's heap and resident size must stay flat from the first hundred
// sessions to the last (the heap only, under emulation). QO_SOAK_CYCLES
// overrides the count.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bdmv_units.h"
#include "alloc_fault.h"
#include "loaded_plugin.h"
#include "disc_helpers.h"
#include "mkdisc.h"

namespace {

using qo_test::demuxer;
using qo_test::hostProtocol;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainHeap = false; // the sanitizer's allocator: mallinfo2 says nothing
#else
constexpr bool kPlainHeap = true;
#endif

long cycleCount()
{
    const char *env = std::getenv("QO_SOAK_CYCLES");
    return env ? std::strtol(env, nullptr, 10) : 10000;
}

size_t heapInUse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

class SoakTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qo_test::plugin();
        ASSERT_TRUE(alloc_fault::watchLibrary("libbluraydemuxer"));
        dir = mkdisc_test::presetDisc("basic").dir;
        truth = mkdisc_test::presetDisc("basic").truth;
    }

    static std::filesystem::path dir;
    static mkdisc::Truth truth;
};
std::filesystem::path SoakTest::dir;
mkdisc::Truth SoakTest::truth;

// One session; returns an empty string or what went wrong.
std::string session(const std::string &locator, long cycle, uint64_t titleSize)
{
    const auto &d = demuxer();
    QO_HANDLE h = 0;
    if (d.fmt_open(locator.c_str(), hostProtocol(), &h) != 0) {
        return "fmt_open failed";
    }
    std::string problem;
    QO_FORMAT_FILE_INFO_S info{};
    if (d.fmt_find_stream(h, nullptr) != 0) {
        problem = "fmt_find_stream failed";
    } else if (d.fmt_getinfo(h, &info) != 0 || static_cast<uint64_t>(info.s64FileSize) != titleSize) {
        problem = "file size " + std::to_string(info.s64FileSize);
    }
    auto readOne = [&] {
        QO_FORMAT_FRAME_S frame{};
        QO_S32 r = d.fmt_read(h, &frame);
        if (r == 0) {
            d.fmt_free(h, &frame);
        }
        return r;
    };
    if (problem.empty()) {
        for (int i = 0; i < 3; ++i) {
            if (readOne() != 0) {
                problem = "raw read failed";
            }
        }
        // Targets walk through the title so the sessions differ.
        QO_S64 target = (cycle * 7919) % (info.s64Duration > 0 ? info.s64Duration : 1);
        QO_S32 videoPid = info.astProgramInfo[0].stVidStream.s32StreamIndex;
        if (d.fmt_seek_pts(h, videoPid, target, QO_FORMAT_AVSEEK_FLAG_NORMAL) != 0) {
            problem = "time seek failed";
        }
        readOne();
        readOne();
        QO_S64 where = static_cast<QO_S64>((static_cast<uint64_t>(cycle) * bdmv::kSourcePacketSize * 977) % titleSize);
        if (d.fmt_seek_pos(h, where - where % bdmv::kSourcePacketSize, 0) < 0) {
            problem = "byte seek failed";
        }
        readOne();
        d.fmt_invoke(h, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr);
        if (readOne() != -2) {
            problem = "a closing demuxer read";
        }
    }
    if (d.fmt_close(h) != 0) {
        problem = "fmt_close failed";
    }
    return problem;
}

TEST_F(SoakTest, CyclesKeepMemoryFlat)
{
    const long cycles = cycleCount();
    const long warmUp = cycles < 1000 ? cycles / 10 : 100;
    const std::string locator = "bluray:" + dir.string() + "?playlist=1";
    const uint64_t titleSize = truth.playlist(1).size;

    size_t heapBefore = 0, residentBefore = 0;
    long failures = 0;
    for (long cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == warmUp) {
            heapBefore = heapInUse();
            residentBefore = residentBytes();
        }
        std::string problem = session(locator, cycle, titleSize);
        if (!problem.empty() && failures++ < 5) {
            ADD_FAILURE() << "cycle " << cycle << ": " << problem;
        }
        if (alloc_fault::live() != 0) {
            FAIL() << "cycle " << cycle << " left " << alloc_fault::live() << " plug-in blocks";
        }
    }
    size_t heapAfter = heapInUse();
    size_t residentAfter = residentBytes();
    std::printf("[ soak ] %ld cycles; heap in use %zu -> %zu bytes; resident %zu -> %zu KiB\n", cycles, heapBefore,
                heapAfter, residentBefore / 1024, residentAfter / 1024);
    RecordProperty("cycles", static_cast<int>(cycles));
    RecordProperty("heap_before", std::to_string(heapBefore));
    RecordProperty("heap_after", std::to_string(heapAfter));
    RecordProperty("rss_before_kib", std::to_string(residentBefore / 1024));
    RecordProperty("rss_after_kib", std::to_string(residentAfter / 1024));
    EXPECT_EQ(failures, 0);
    // A leak of one byte per session would show as 10 KB; allow for the
    // allocator's own bookkeeping only.
    if (kPlainHeap) {
        EXPECT_LT(heapAfter, heapBefore + 8 * 1024) << "the heap grew over the sessions";
    }
    if (!QO_UNDER_EMULATION) {
        EXPECT_LT(residentAfter, residentBefore + 4 * 1024 * 1024) << "the resident size grew over the sessions";
    }
}

} // namespace
