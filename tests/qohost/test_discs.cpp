// SPDX-License-Identifier: LGPL-2.1-or-later
#include "test_discs.h"

#include <unistd.h>

#include <system_error>

namespace qohost_test {

namespace fs = std::filesystem;

namespace {
fs::path testRoot()
{
    return fs::path(QO_BINARY_DIR) / "tests" / "qohost";
}
} // namespace

fs::path cachedDisc(const std::string &key, const std::function<void(const fs::path &)> &make)
{
    // A truth.json inside marks a finished disc, so `make` must write one: a folder without it
    // counts as incomplete and is made again on the next call.
    fs::path disc = testRoot() / "discs" / key;
    if (fs::exists(disc / "truth.json")) {
        return disc;
    }
    // Made aside and renamed into place: a process that loses the race drops its copy.
    fs::path aside = disc;
    // The process id keeps apart two processes that make the same key at once, and a sibling
    // folder lets the rename put the finished disc in place in one step.
    aside += ".making." + std::to_string(getpid());
    std::error_code ec;
    fs::remove_all(aside, ec);
    fs::create_directories(aside);
    make(aside);
    if (fs::exists(disc) && !fs::exists(disc / "truth.json")) {
        fs::remove_all(disc, ec); // left by a run that died half-way
    }
    // Renaming onto a non-empty folder fails, so when another process was first, ec is set, this
    // copy is removed and the other's disc is returned.
    fs::rename(aside, disc, ec);
    if (ec) {
        fs::remove_all(aside, ec);
    }
    return disc;
}

std::vector<std::string> generatedPresets()
{
    std::vector<std::string> names;
    for (const auto &preset : mkdisc::presetList()) {
        if (preset.name != "large") { // benchmarks only
            names.push_back(preset.name);
        }
    }
    return names;
}

fs::path presetDisc(const std::string &name)
{
    return cachedDisc(name, [&](const fs::path &dir) { mkdisc::writePreset(name, dir); });
}

mkdisc::Truth truthOf(const fs::path &disc)
{
    return mkdisc::loadTruth(disc / "truth.json");
}

std::string locatorOf(const fs::path &disc, int playlist)
{
    // Path /d with playlist 1 gives bluray:/d?playlist=1; a negative number leaves the query out.
    std::string locator = "bluray:" + disc.string();
    if (playlist >= 0) {
        locator += "?playlist=" + std::to_string(playlist);
    }
    return locator;
}

fs::path scratchFolder(const std::string &name)
{
    fs::path dir = testRoot() / "scratch" / (name + "." + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

} // namespace qohost_test
