// The byte source as the host reaches it: the built plug-in loaded as the
// host loads it (loaded_plugin.h), every call through g_stFormat_entry's
// protocol table, with the disc library replaced by a memory_disc::MemoryDisc.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bd_double.h"
#include "loaded_plugin.h"
#include "memory_disc.h"
#include "svr_bluray.h"

namespace bytesource {

inline constexpr int kChunk = 0x12000;          // the demuxer's raw read
inline constexpr int64_t kCache = 1048576;      // the byte source's cache
inline constexpr uint64_t kTicksPerMs = 90;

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
        bd_double::reset();
    }

    static const QO_FORMAT_PROTOCOL_FUN_S &proto() { return qo_test::protocol(); }

    // Installs a memory disc of the title and opens the byte source on it.
    QO_HANDLE open(memory_disc::Title title, const std::string &locator = "bluray:/disc?playlist=1")
    {
        disc_ = std::make_unique<memory_disc::MemoryDisc>(std::move(title));
        disc_->install();
        QO_HANDLE h = 0;
        EXPECT_EQ(proto().url_open(locator.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h), 0);
        handle_ = h;
        return h;
    }

    // The handle record: the cache and reader as the plug-in keeps them.
    static const SVR_URL_BLURAY_MEMBER_S &member(QO_HANDLE h)
    {
        return *reinterpret_cast<const SVR_URL_BLURAY_MEMBER_S *>(h);
    }
    static int64_t ahead(QO_HANDLE h) { return member(h).pu8BuffEnd - member(h).pu8Buff; }
    static int64_t behind(QO_HANDLE h) { return member(h).pu8Buff - member(h).au8Buff; }
    static int64_t position(QO_HANDLE h) { return proto().url_seek(h, 0, 1); }

    // url_read of n bytes; the vector holds what came (empty for -1).
    static std::vector<uint8_t> read(QO_HANDLE h, int n, int *result = nullptr)
    {
        std::vector<uint8_t> buf(static_cast<size_t>(n > 0 ? n : 0));
        int got = proto().url_read(h, buf.data(), n);
        if (result != nullptr) {
            *result = got;
        }
        buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return buf;
    }

    // Reads to the end in chunks of n; returns every byte.
    static std::vector<uint8_t> readToEnd(QO_HANDLE h, int n = kChunk)
    {
        std::vector<uint8_t> all;
        for (;;) {
            int got = 0;
            auto part = read(h, n, &got);
            if (got <= 0) {
                break;
            }
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    static memory_disc::Title plainTitle(uint64_t size)
    {
        memory_disc::Title t;
        t.size = size;
        t.playlist = 1;
        t.durationTicks = 648000000; // 2 h
        return t;
    }

    memory_disc::MemoryDisc &disc() { return *disc_; }

    std::unique_ptr<memory_disc::MemoryDisc> disc_;
    QO_HANDLE handle_ = 0;
};

// Diagnostics printed by the plug-in while fn runs.
template <typename Fn> std::string reportsOf(Fn fn)
{
    auto enable = qo_test::exported<void (*)(QO_BOOL)>("PLAYER_DBG_Enable");
    enable(QO_TRUE);
    ::testing::internal::CaptureStdout();
    fn();
    fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();
    enable(QO_FALSE);
    return out;
}

} // namespace bytesource
