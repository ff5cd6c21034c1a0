// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared by the mkdisc tests: discs made once per process and what a title
// holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "mkdisc.h"
#include "temp_folder.h"

namespace mkdisc_test {

struct Disc {
    std::filesystem::path dir;
    mkdisc::Truth truth;
};

// Written once per test process (tests run in parallel) into a folder of its
// own, removed at exit: a preset, or a disc the test describes under a name.
const Disc &presetDisc(const std::string &name);
const Disc &describedDisc(const std::string &name, const std::function<mkdisc::DiscDesc()> &describe);

// What a straight read of an undamaged title delivers: each item's packets
// [startPacket, endPacket) of its clip file.
std::vector<uint8_t> expectedTitleBytes(const Disc &disc, const mkdisc::PlaylistTruth &playlist);

uint16_t packetPid(const uint8_t *sourcePacket);

} // namespace mkdisc_test
