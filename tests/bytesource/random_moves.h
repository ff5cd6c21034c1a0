// SPDX-License-Identifier: LGPL-2.1-or-later
// One random walk over the byte source's moves, for the scripted disc and
// for real libbluray alike: byte seeks from the start, from the reader and
// from the end, time seeks, and reads of a packet, a chunk or more. After
// every move the byte source reports the position the title says, the bytes
// it delivers are the title's from there, and the caller's checks hold.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "byte_source_reads.h"

namespace bytesource {

struct MoveRules {
    int64_t size = 0;        // the title's bytes
    int64_t timeLimitMs = 0; // time seeks go to 0 up to this
    bool anyFlag = false;    // every host flag, else normal and backward only
    int64_t longestRead = 0; // reads of up to this many bytes, besides packets and chunks
    // Where a time seek lands; nullopt when it must fail and leave the reader.
    std::function<std::optional<int64_t>(int64_t ms, QO_FORMAT_SEEK_FLAG_E flag)> landing;
    // "" when the bytes are the title's from at, else what differs.
    std::function<std::string(const std::vector<uint8_t> &bytes, int64_t at)> difference;
    // What else holds after each move (the disc library's reader, the cache).
    std::function<void(QO_HANDLE h, const std::string &what)> afterMove;
};

// Makes steps random moves, counting in *insideCache the time seeks that
// landed inside the cached bytes. The first failure ends the walk.
inline void walkRandomMoves(QO_HANDLE h, uint64_t seed, int steps, const MoveRules &rules, int *insideCache)
{
    std::mt19937_64 random(seed);
    auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
    const int64_t size = rules.size;
    *insideCache = 0;
    for (int step = 0; step < steps; ++step) {
        const int64_t before = position(h);
        int64_t expected = -1;
        std::string what;
        switch (uniform(0, 4)) {
        case 0: {
            int64_t target = uniform(0, size);
            what = "absolute " + std::to_string(target);
            ASSERT_EQ(proto().url_seek(h, target, 0), target) << what;
            expected = target;
            break;
        }
        case 1: {
            int64_t delta = uniform(-1500000, 1500000);
            int64_t target = before + delta;
            bool inside = target >= 0 && target <= size;
            what = "relative " + std::to_string(delta) + " from " + std::to_string(before);
            ASSERT_EQ(proto().url_seek(h, delta, 1), inside ? target : -1) << what;
            expected = inside ? target : before;
            break;
        }
        case 2: {
            int64_t back = uniform(0, std::min<int64_t>(3000000, size));
            what = "from the end " + std::to_string(-back);
            ASSERT_EQ(proto().url_seek(h, -back, 2), size - back) << what;
            expected = size - back;
            break;
        }
        case 3: {
            int64_t ms = uniform(0, rules.timeLimitMs);
            auto flag = rules.anyFlag
                            ? static_cast<QO_FORMAT_SEEK_FLAG_E>(uniform(0, 3))
                            : (uniform(0, 1) == 0 ? QO_FORMAT_AVSEEK_FLAG_NORMAL : QO_FORMAT_AVSEEK_FLAG_BACKWARD);
            what = "time " + std::to_string(ms) + " flag " + std::to_string(flag);
            std::optional<int64_t> landing = rules.landing(ms, flag);
            *insideCache += landing && *landing > before && *landing < before + ahead(h);
            ASSERT_EQ(proto().url_read_seek(h, 0, ms, flag), landing ? 0 : -1) << what;
            expected = landing.value_or(before);
            break;
        }
        default: {
            int n = static_cast<int>(uniform(0, 3) == 0 ? uniform(1, rules.longestRead)
                                     : uniform(0, 1)    ? kPacket
                                                        : kChunk);
            what = "read " + std::to_string(n) + " at " + std::to_string(before);
            int got = 0;
            auto bytes = read(h, n, &got);
            int64_t left = size - before;
            ASSERT_EQ(got, left > 0 ? std::min<int64_t>(n, left) : -1) << what;
            ASSERT_EQ(rules.difference(bytes, before), "") << what;
            expected = before + static_cast<int64_t>(bytes.size());
            break;
        }
        }
        ASSERT_EQ(position(h), expected) << what;
        rules.afterMove(h, what);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

} // namespace bytesource
