#include "disc_helpers.h"

#include <algorithm>

namespace mkdisc_test {

const Disc& presetDisc(const std::string& name)
{
    static qo_test::TempFolder root("mkdisc-test");
    static std::map<std::string, std::unique_ptr<Disc>> discs;
    auto& disc = discs[name];
    if (!disc) {
        disc = std::make_unique<Disc>();
        disc->dir = root.path() / name;
        disc->truth = mkdisc::writePreset(name, disc->dir);
    }
    return *disc;
}

std::vector<uint8_t> expectedTitleBytes(const Disc& disc, const mkdisc::PlaylistTruth& playlist)
{
    std::vector<uint8_t> out;
    for (const auto& item : playlist.items) {
        const auto file = qo_test::fileBytes(disc.dir / disc.truth.clip(item.clip).m2ts);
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
