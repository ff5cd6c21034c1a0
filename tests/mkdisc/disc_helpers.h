// Shared by the mkdisc tests: temporary folders, discs made once per
// process, file reading.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mkdisc.h"

namespace mkdisc_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Disc {
    std::filesystem::path dir;
    mkdisc::Truth truth;
};

// The preset written once per test process into a folder removed at exit.
const Disc& presetDisc(const std::string& name);

std::vector<uint8_t> readBytes(const std::filesystem::path& file);

// What a straight read of an undamaged title delivers: each item's packets
// [startPacket, endPacket) of its clip file.
std::vector<uint8_t> expectedTitleBytes(const Disc& disc, const mkdisc::PlaylistTruth& playlist);

uint16_t packetPid(const uint8_t* sourcePacket);

}  // namespace mkdisc_test
