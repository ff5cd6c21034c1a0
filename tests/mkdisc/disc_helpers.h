// Shared by the mkdisc tests: discs made once per process and what a title
// holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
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

// The preset written once per test process into a folder removed at exit.
const Disc& presetDisc(const std::string& name);

// What a straight read of an undamaged title delivers: each item's packets
// [startPacket, endPacket) of its clip file.
std::vector<uint8_t> expectedTitleBytes(const Disc& disc, const mkdisc::PlaylistTruth& playlist);

uint16_t packetPid(const uint8_t* sourcePacket);

}  // namespace mkdisc_test
