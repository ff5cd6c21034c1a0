// SPDX-License-Identifier: LGPL-2.1-or-later
// Generated discs for the qohost tests, made once per build folder and
// shared by the test processes that CTest runs side by side.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mkdisc.h"

namespace qohost_test {

// Every preset but the benchmarks' large one.
std::vector<std::string> generatedPresets();

// The preset's disc folder (truth.json inside).
std::filesystem::path presetDisc(const std::string &name);

// A disc made by `make` into the folder it is given, cached under `key`.
std::filesystem::path cachedDisc(const std::string &key,
                                 const std::function<void(const std::filesystem::path &)> &make);

mkdisc::Truth truthOf(const std::filesystem::path &disc);

std::string locatorOf(const std::filesystem::path &disc, int playlist = -1);

// An empty folder of this test's own, under the build folder.
std::filesystem::path scratchFolder(const std::string &name);

} // namespace qohost_test
