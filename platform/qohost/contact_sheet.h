// Decodes the first picture of each seek frame with ffmpeg and tiles the
// pictures into one PNG, so a person sees where each seek landed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qohost {

struct SheetCell {
    std::filesystem::path frame; // a seek frame as written
    std::string label;           // printed on the picture when a font is at hand
};

struct SheetResult {
    std::vector<size_t> undecodable; // frames shown as grey placeholders
};

// Throws Failure(decoderFailed) without ffmpeg, Failure(outputFailed) when
// the sheet cannot be written. workDir receives the single pictures.
SheetResult writeContactSheet(const std::vector<SheetCell> &cells, const std::filesystem::path &sheet,
                              const std::filesystem::path &workDir);

} // namespace qohost
