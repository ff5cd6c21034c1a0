// SPDX-License-Identifier: LGPL-2.1-or-later
// What libbluray says about the title a locator plays: its clips with their
// byte and time spans, entry points and streams (from the clip
// information), and its chapters. qohost's own look, beside the plug-in's
// catalogue, for info, timeline and warnings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disc_protection.h"
#include "locator.h"

namespace qohost {

struct StreamFacts {
    uint16_t pid = 0;
    uint8_t codingType = 0;
};

struct ClipFacts {
    std::string id;                      // "00001": BDMV/STREAM/00001.m2ts
    uint64_t startTime = 0;              // title time of the in time, 90 kHz
    uint64_t inTime = 0, outTime = 0;    // clip PTS, 90 kHz
    uint64_t firstByte = 0, endByte = 0; // in the title
    std::vector<uint64_t> entryPoints;   // title times, 90 kHz, inside the item
    std::vector<std::vector<StreamFacts>> programmes;
};

struct ChapterFacts {
    uint32_t number = 0; // from 1
    uint64_t start = 0;  // title time, 90 kHz
    uint64_t duration = 0;
    uint64_t offset = 0; // title byte offset
};

struct TitleDetails {
    uint32_t playlist = 0;
    uint64_t duration = 0; // 90 kHz
    uint32_t angles = 0;
    std::vector<ClipFacts> clips;
    std::vector<ChapterFacts> chapters;
    DiscProtection protection;

    // Title time of a byte offset, spread evenly over its clip's time span.
    std::optional<uint64_t> timeAt(uint64_t byteOffset) const;
};

std::optional<TitleDetails> loadTitleDetails(const Locator &locator);

} // namespace qohost
