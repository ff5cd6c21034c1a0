// SPDX-License-Identifier: LGPL-2.1-or-later
// What a clip holds, whichever way it was made (generated or wrapped): the
// facts the BDMV files and the truth file are written from, and a renderer
// that produces its source packets in order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "mkdisc.h"
#include "ts_packet.h"

namespace mkdisc {

struct PesStart {
    uint16_t pid = 0;
    uint32_t number = 0; // PES number within its PID, from 0
    uint32_t packet = 0;
    uint64_t pts = 0;
    StartMark mark = StartMark::start;
};

struct EntryPoint {
    uint32_t packet = 0;
    uint64_t pts = 0;
};

struct ClipContent {
    uint32_t number = 0;
    uint64_t startPts = 0; // in time of a play item covering the clip
    uint64_t endPts = 0;   // out time of it; every PTS lies before
    uint32_t packetsPerSecond = 0;
    uint16_t videoPid = 0;
    std::vector<ProgrammeTruth> programmes;
    std::vector<PesStart> pesStarts;     // in packet order
    std::vector<EntryPoint> entryPoints; // key frames of videoPid, in order
    uint32_t packets = 0;                // a multiple of 32
    // Called once for each packet, in order: writes the 192-byte source packet.
    std::function<void(uint32_t packet, uint8_t *out)> render;
};

} // namespace mkdisc
