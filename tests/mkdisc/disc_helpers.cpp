#include "disc_helpers.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace mkdisc_test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "mkdisc-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

const Disc& presetDisc(const std::string& name)
{
    static TempDir root;
    static std::map<std::string, std::unique_ptr<Disc>> discs;
    auto& disc = discs[name];
    if (!disc) {
        disc = std::make_unique<Disc>();
        disc->dir = root.path() / name;
        disc->truth = mkdisc::writePreset(name, disc->dir);
    }
    return *disc;
}

std::vector<uint8_t> readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> expectedTitleBytes(const Disc& disc, const mkdisc::PlaylistTruth& playlist)
{
    std::vector<uint8_t> out;
    for (const auto& item : playlist.items) {
        const auto file = readBytes(disc.dir / disc.truth.clip(item.clip).m2ts);
        const size_t from = size_t(item.startPacket) * mkdisc::kPacketSize;
        const size_t to = std::min(file.size(), size_t(item.endPacket) * mkdisc::kPacketSize);
        out.insert(out.end(), file.begin() + from, file.begin() + to);
    }
    return out;
}

uint16_t packetPid(const uint8_t* p)
{
    return static_cast<uint16_t>(((p[5] & 0x1F) << 8) | p[6]);
}

}  // namespace mkdisc_test
