// SPDX-License-Identifier: LGPL-2.1-or-later
// The extension library when its allocations fail: every C entry point
// answers as libbluray answers a failure, and nothing is thrown into the
// host (the test executable's operator new throws for the library's calls).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "alloc_fault.h"
#include "generated_disc.h"
#include "qo_bluray_ext.h"

namespace {

using ext_test::Disc;
using ext_test::GeneratedDisc;

class ExtAllocFailure : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(alloc_fault::watchLibrary("libbluray_ext")); }
    void TearDown() override { alloc_fault::closeWindow(); }

    // Entry point i of the only play item.
    static const mkdisc::EntryPointTruth &entry(const GeneratedDisc &disc, size_t i)
    {
        return disc.truth.playlist(1).items.at(0).entryPoints.at(i);
    }
};

TEST_F(ExtAllocFailure, EveryEntryPointAnswersWithoutThrowing)
{
    const GeneratedDisc &disc = ext_test::presetDisc("seekflag");
    const uint64_t between = static_cast<uint64_t>((entry(disc, 5).titleTime + entry(disc, 6).titleTime) / 2);
    Disc bd = ext_test::openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    ASSERT_EQ(_bluray_setseekflag(bd.get(), 0), 0);

    alloc_fault::openWindow(1, true);
    // The entry point at or after cannot be looked up: libbluray's own rule.
    int64_t landing = -1;
    EXPECT_NO_THROW(landing = bd_seek_time(bd.get(), between));
    EXPECT_EQ(landing, static_cast<int64_t>(entry(disc, 5).offset));

    Disc other = ext_test::openPlaylist(disc, 1);
    ASSERT_TRUE(other);
    int result = 0;
    EXPECT_NO_THROW(result = _bluray_setseekflag(other.get(), 0));
    EXPECT_LT(result, 0) << "the flag could not be kept";
    EXPECT_NO_THROW(result = _bluray_setseekflag(other.get(), 1));
    EXPECT_EQ(result, 0) << "libbluray's own rule needs nothing kept";

    // libbluray's own allocations go on: the count needs none of this library's.
    int32_t count = 0;
    EXPECT_NO_THROW(result = _bluray_getprogramnum(bd.get(), &count));
    EXPECT_EQ(result, 0);
    std::vector<BLURAY_PROGRAMME_INFO_S> programmes(5);
    EXPECT_NO_THROW(result = _bluray_getinfo_clpi(bd.get(), programmes.data()));
    EXPECT_LT(result, 0);
    for (auto &p : programmes) {
        std::free(p.streaminfos);
    }

    EXPECT_NO_THROW(result = bd_select_playlist(other.get(), 1));
    EXPECT_NO_THROW(other.reset());
    EXPECT_NO_THROW(bd.reset());
    EXPECT_GT(alloc_fault::failedInWindow(), 0) << "the library's allocations did fail";
    alloc_fault::closeWindow();

    // Afterwards all is as before.
    Disc again = ext_test::openPlaylist(disc, 1);
    ASSERT_TRUE(again);
    ASSERT_EQ(_bluray_setseekflag(again.get(), 0), 0);
    EXPECT_EQ(bd_seek_time(again.get(), between), static_cast<int64_t>(entry(disc, 6).offset));
}

} // namespace
