#include "generated_disc.h"

#include <map>

#include "temp_folder.h"

namespace ext_test {
namespace {

// Test processes run in parallel: each writes its discs under its own folder.
class DiscFolder {
public:
    const GeneratedDisc &disc(const std::string &name, const std::function<mkdisc::Truth(const std::filesystem::path &)> &write)
    {
        auto found = discs_.find(name);
        if (found == discs_.end()) {
            const auto dir = root_.path() / name;
            found = discs_.emplace(name, GeneratedDisc{dir, write(dir)}).first;
        }
        return found->second;
    }

private:
    qo_test::TempFolder root_{"bluray_ext_discs", QO_BINARY_DIR};
    std::map<std::string, GeneratedDisc> discs_;
};

DiscFolder &folder()
{
    static DiscFolder discs;
    return discs;
}

}  // namespace

const GeneratedDisc &presetDisc(const std::string &preset)
{
    return folder().disc(preset, [&](const std::filesystem::path &dir) { return mkdisc::writePreset(preset, dir); });
}

const GeneratedDisc &describedDisc(const std::string &name, const std::function<mkdisc::DiscDesc()> &describe)
{
    return folder().disc(name, [&](const std::filesystem::path &dir) { return mkdisc::writeDisc(describe(), dir); });
}

Disc openDisc(const GeneratedDisc &disc)
{
    Disc bd(bd_open(disc.dir.c_str(), nullptr));
    if (bd)
        bd_get_titles(bd.get(), TITLES_RELEVANT, 180);
    return bd;
}

Disc openPlaylist(const GeneratedDisc &disc, uint32_t playlist)
{
    Disc bd = openDisc(disc);
    if (bd && bd_select_playlist(bd.get(), playlist) <= 0)
        bd.reset();
    return bd;
}

}  // namespace ext_test
