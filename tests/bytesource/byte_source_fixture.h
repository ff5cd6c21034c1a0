// SPDX-License-Identifier: LGPL-2.1-or-later
// The byte source as the host reaches it: the built plug-in loaded as the
// host loads it (loaded_plugin.h), every call through g_stFormat_entry's
// protocol table, with the disc library replaced by a scripted::ScriptedDisc.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bd_double.h"
#include "byte_source_reads.h"
#include "diagnostics.h"
#include "loaded_plugin.h"
#include "scripted_disc.h"
#include "svr_bluray.h"

namespace bytesource {

inline constexpr int64_t kCache = 1048576; // the byte source's cache
inline constexpr uint64_t kTicksPerMs = bdmv::kTicksPerMs;

class ByteSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qo_test::plugin(); }
    void SetUp() override { bd_double::reset(); }
    void TearDown() override
    {
        if (handle_ != 0) {
            proto().url_close(handle_);
        }
        handle_ = 0;
        if (disc_) {
            EXPECT_EQ(disc_->ledger().discsOpen(), 0) << "a disc left open";
            EXPECT_EQ(disc_->ledger().titleInfosOut(), 0) << "title information not released";
            EXPECT_TRUE(disc_->ledger().problems().empty()) << disc_->ledger().problems().front();
        }
        bd_double::reset();
    }

    // Installs a scripted disc of the title and opens the byte source on it.
    QO_HANDLE open(scripted::Title title, const std::string &locator = "bluray:/disc?playlist=1")
    {
        disc_ = std::make_unique<scripted::ScriptedDisc>(std::move(title));
        return openInstalled(locator);
    }
    // Opens the byte source on the scripted disc made already (disc_).
    QO_HANDLE openInstalled(const std::string &locator = "bluray:/disc?playlist=1")
    {
        disc_->install();
        QO_HANDLE h = 0;
        EXPECT_EQ(proto().url_open(locator.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h), 0);
        handle_ = h;
        return h;
    }

    static scripted::Title plainTitle(uint64_t size)
    {
        scripted::Title t;
        t.size = size;
        t.playlist = 1;
        t.durationTicks = 648000000; // 2 h
        return t;
    }

    scripted::ScriptedDisc &disc() { return *disc_; }

    std::unique_ptr<scripted::ScriptedDisc> disc_;
    QO_HANDLE handle_ = 0;
};

} // namespace bytesource
