// SPDX-License-Identifier: LGPL-2.1-or-later
// A whole file read into memory; throws when it cannot be opened, so a file
// that is missing is never taken for an empty one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qo_test {

std::vector<uint8_t> fileBytes(const std::filesystem::path &file);
std::string fileText(const std::filesystem::path &file);

} // namespace qo_test
