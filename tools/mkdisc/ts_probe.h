// SPDX-License-Identifier: LGPL-2.1-or-later
// The start of a transport stream read before anything is written: its
// programmes from the PAT and PMTs, and of each stream what the clip
// information says of it (what private data carries, the picture size and
// frame rate, the channels and sampling rate), as the stream itself tells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio_header.h"
#include "h264_sps.h"

namespace mkdisc {

struct ProbedStream {
    uint16_t pid = 0;
    uint8_t streamType = 0; // as the PMT lists it
    uint8_t codingType = 0; // for the clip information; 0: left out of it, `leftOut` says why
    std::string leftOut;
    std::optional<PictureSize> picture; // video
    uint64_t frameTicks = 0;            // video: the smallest PTS step seen
    std::optional<AudioFacts> audio;
};

struct ProbedProgramme {
    uint16_t pmtPid = 0;
    std::vector<ProbedStream> streams;
};

struct TsProbe {
    unsigned packetSize = 0; // 188 or 192
    uint64_t packets = 0;
    std::vector<ProbedProgramme> programmes;
};

// Reads as far as the facts need (a few MiB of a film; past the first
// 64 MiB only for the PSI and, for 188-byte packets, two PCRs). Throws
// naming the file and the PID for a stream no Blu-ray player decodes, with
// what to make of it instead.
TsProbe probeTs(const std::string &path);

} // namespace mkdisc
