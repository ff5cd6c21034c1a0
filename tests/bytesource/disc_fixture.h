// SPDX-License-Identifier: LGPL-2.1-or-later
// The byte source on real libbluray: the plug-in loaded into a process that
// holds libbluray and the extension library, as the host's does, reading
// discs that mkdisc writes for the test process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libbluray/bluray.h>

#include "byte_source_reads.h"
#include "disc_helpers.h"
#include "loaded_plugin.h"
#include "mkdisc.h"
#include "svr_bluray.h"

namespace bytesource {

inline constexpr int64_t kCache = 1048576;

// The discs of this test process, each written once.
struct Discs {
    static std::filesystem::path preset(const std::string &name) { return mkdisc_test::presetDisc(name).dir; }
    static const mkdisc::Truth &truth(const std::string &name) { return mkdisc_test::presetDisc(name).truth; }
    static std::filesystem::path custom(const std::string &name, const mkdisc::DiscDesc &desc)
    {
        return mkdisc_test::describedDisc(name, [&] { return desc; }).dir;
    }
};

// What libbluray itself delivers for a playlist: open, select, seek to time
// 0 as the byte source does, read until it answers 0.
inline std::vector<uint8_t> libblurayStraightRead(const std::filesystem::path &disc, uint32_t playlist,
                                                  int request = static_cast<int>(kCache))
{
    std::vector<uint8_t> all;
    BLURAY *bd = bd_open(disc.c_str(), nullptr);
    if (bd == nullptr) {
        ADD_FAILURE() << "libbluray cannot open " << disc;
        return all;
    }
    EXPECT_GT(bd_select_playlist(bd, playlist), 0);
    bd_seek_time(bd, 0);
    std::vector<uint8_t> buf(static_cast<size_t>(request));
    for (;;) {
        int got = bd_read(bd, buf.data(), static_cast<int>(buf.size()));
        if (got <= 0) {
            break;
        }
        all.insert(all.end(), buf.begin(), buf.begin() + got);
    }
    bd_close(bd);
    return all;
}

// Compares bytes delivered from title position `position` with the reference
// stream, 192-byte source packet by packet. A packet may differ only where
// libbluray has turned it into a null packet (PID 0x1FFF) on one side: after
// a seek it nulls what it would not have nulled in a straight read, and the
// other way round. Returns "" when they agree, else where they part.
inline std::string packetDifference(const std::vector<uint8_t> &ours, int64_t position,
                                    const std::vector<uint8_t> &reference)
{
    if (position < 0 || position + static_cast<int64_t>(ours.size()) > static_cast<int64_t>(reference.size())) {
        return "bytes " + std::to_string(position) + "+" + std::to_string(ours.size()) + " lie outside the title of " +
               std::to_string(reference.size());
    }
    int64_t end = position + static_cast<int64_t>(ours.size());
    for (int64_t packet = position / kPacket * kPacket; packet < end; packet += kPacket) {
        int64_t from = std::max(packet, position);
        int64_t to = std::min<int64_t>({packet + kPacket, end, static_cast<int64_t>(reference.size())});
        for (int64_t p = from; p < to; ++p) {
            uint8_t a = ours[static_cast<size_t>(p - position)];
            uint8_t b = reference[static_cast<size_t>(p)];
            if (a == b) {
                continue;
            }
            int64_t inPacket = p - packet;
            // Only the PID bytes may differ, and only towards 0x1FFF on one side.
            auto pidOf = [&](auto byteAt) {
                return static_cast<uint16_t>(((byteAt(packet + 5) & 0x1F) << 8) | byteAt(packet + 6));
            };
            auto ourByte = [&](int64_t q) -> uint8_t {
                return q >= position && q < end ? ours[static_cast<size_t>(q - position)]
                                                : reference[static_cast<size_t>(q)];
            };
            auto refByte = [&](int64_t q) -> uint8_t { return reference[static_cast<size_t>(q)]; };
            bool pidByte = inPacket == 5 || inPacket == 6;
            bool oneIsNull = pidOf(ourByte) == 0x1FFF || pidOf(refByte) == 0x1FFF;
            bool onlyPidBits = inPacket == 6 || ((a ^ b) & 0xE0) == 0;
            if (!(pidByte && oneIsNull && onlyPidBits)) {
                return "byte " + std::to_string(p) + " (packet " + std::to_string(packet / kPacket) + ", byte " +
                       std::to_string(inPacket) + "): " + std::to_string(a) + " instead of " + std::to_string(b);
            }
        }
    }
    return "";
}

class DiscTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qo_test::plugin(); }
    void TearDown() override
    {
        for (QO_HANDLE h : handles_) {
            proto().url_close(h);
        }
        handles_.clear();
    }

    QO_HANDLE open(const std::filesystem::path &disc, const std::string &options)
    {
        std::string locator = "bluray:" + disc.string() + "?" + options;
        QO_HANDLE h = 0;
        EXPECT_EQ(proto().url_open(locator.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h), 0) << locator;
        if (h != 0) {
            handles_.push_back(h);
        }
        return h;
    }
    void close(QO_HANDLE h)
    {
        proto().url_close(h);
        std::erase(handles_, h);
    }

    std::vector<QO_HANDLE> handles_;
};

} // namespace bytesource
