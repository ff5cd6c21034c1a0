// SPDX-License-Identifier: LGPL-2.1-or-later
// Decodes the first picture of each seek frame with ffmpeg and tiles the
// pictures into one PNG, so a person sees where each seek landed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qohost {

struct SheetCell {
    std::filesystem::path frame;     // a seek frame as written
    std::vector<std::string> labels; // lines printed on the picture when a font is at hand
};

struct SheetResult {
    std::vector<size_t> undecodable; // frames shown as grey tiles that say so
};

// Throws Failure(decoderFailed) without ffmpeg, Failure(outputFailed) when
// the sheet cannot be written. workDir receives the single pictures.
// The text a tile whose seek frame ffmpeg could not decode carries first.
inline constexpr const char *kNoPictureLabel = "no picture decoded";

SheetResult writeContactSheet(const std::vector<SheetCell> &cells, const std::filesystem::path &sheet,
                              const std::filesystem::path &workDir);

} // namespace qohost
