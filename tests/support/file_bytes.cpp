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
    // Stream buffer iterators hand over raw characters, so whitespace is kept; formatted
    // extraction would skip it.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> fileBytes(const std::filesystem::path &file)
{
    const std::string text = fileText(file);
    // Each char converts modulo 256, so a negative one such as -1 becomes 0xFF.
    return std::vector<uint8_t>(text.begin(), text.end());
}

void writeFile(const std::filesystem::path &file, const std::string &bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing here brings a failed open or write to light; the destructor would close the file
    // and swallow the error.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string hexText(const uint8_t *bytes, size_t size, HexCase letters)
{
    const char *digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        // High nibble first: 0x4F gives '4', then 'F'.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

} // namespace qo_test
