// SPDX-License-Identifier: LGPL-2.1-or-later
#include "file_bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qo_test {

std::string fileText(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> fileBytes(const std::filesystem::path &file)
{
    const std::string text = fileText(file);
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace qo_test
