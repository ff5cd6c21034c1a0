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
    std::vector<PesStart> pesStarts; // in packet order
    // Where libbluray lands for each key frame of videoPid, in order: the
    // key frame's first packet, or for the first, packet 0 when nothing of
    // the video stands before it (libbluray looks up packet 0's time as a
    // title starts, and complains when no entry point answers).
    std::vector<EntryPoint> entryPoints;
    uint32_t packets = 0; // a multiple of 32
    // Called once for each packet, in order: writes the 192-byte source packet.
    std::function<void(uint32_t packet, uint8_t *out)> render;
    // Called once after the last packet, when set: fills in what only reading
    // every packet tells (a wrapped stream's entry points, times and rate).
    std::function<void(ClipContent &)> finish;
};

} // namespace mkdisc
