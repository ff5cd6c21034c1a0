// SPDX-License-Identifier: LGPL-2.1-or-later
// A whole file read into memory; throws when it cannot be opened, so a file
// that is missing is never taken for an empty one. A file written whole,
// its folders made; throws when it cannot be written. Bytes as hex text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qo_test {

std::vector<uint8_t> fileBytes(const std::filesystem::path &file);
std::string fileText(const std::filesystem::path &file);
void writeFile(const std::filesystem::path &file, const std::string &bytes);

enum class HexCase { Lower, Upper };
std::string hexText(const uint8_t *bytes, size_t size, HexCase letters);

} // namespace qo_test
