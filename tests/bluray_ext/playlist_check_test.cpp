// The playlist selection that this library puts in front of libbluray's:
// libbluray selects a playlist whose clip information it could not parse
// and crashes on the first seek into it, so such a playlist is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "generated_disc.h"

namespace {

namespace fs = std::filesystem;
using ext_test::GeneratedDisc;

// A copy of the basic preset whose clip information is edited by `damage`.
GeneratedDisc damagedCopy(const std::string &name, void (*damage)(const fs::path &clpi))
{
    const GeneratedDisc &basic = ext_test::presetDisc("basic");
    GeneratedDisc copy{basic.dir.parent_path() / ("playlist-check-" + name), basic.truth};
    fs::remove_all(copy.dir);
    fs::copy(basic.dir, copy.dir, fs::copy_options::recursive);
    damage(copy.dir / "BDMV" / "CLIPINF" / "00001.clpi");
    fs::remove_all(copy.dir / "BDMV" / "BACKUP");
    return copy;
}

void cutTo80Bytes(const fs::path &clpi)
{
    fs::resize_file(clpi, 80);
}

void garbleTheBody(const fs::path &clpi)
{
    std::fstream file(clpi, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(40);
    for (int i = 0; i < 400; ++i) {
        file.put(static_cast<char>(0xA5));
    }
}

TEST(PlaylistCheck, SelectsASoundPlaylist)
{
    EXPECT_NE(ext_test::openPlaylist(ext_test::presetDisc("basic"), 1), nullptr);
}

TEST(PlaylistCheck, RefusesAPlaylistWhoseClipInformationDoesNotParse)
{
    struct Case {
        const char *name;
        void (*damage)(const fs::path &);
    };
    for (const Case &c : {Case{"cut", cutTo80Bytes}, Case{"garbled", garbleTheBody}}) {
        SCOPED_TRACE(c.name);
        GeneratedDisc disc = damagedCopy(c.name, c.damage);
        ext_test::Disc bd = ext_test::openDisc(disc);
        if (!bd) {
            continue; // refused even earlier: nothing to seek into
        }
        EXPECT_LE(bd_select_playlist(bd.get(), 1), 0);
        fs::remove_all(disc.dir);
    }
}

} // namespace
