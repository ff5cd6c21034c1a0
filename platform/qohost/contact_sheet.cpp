// SPDX-License-Identifier: LGPL-2.1-or-later
#include "contact_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "exit_codes.h"
#include "pes_header.h"
#include "process_run.h"

namespace qohost {

namespace {

// Colon form, as scale and pad take it. greyPlaceholder spells the same size as 320x180 for
// ffmpeg's color source, so the two must change together.
constexpr const char *kCell = "320:180";
constexpr size_t kColumns = 4;

std::string ffmpegProgram()
{
    // An empty QOHOST_FFMPEG counts as unset.
    const char *chosen = std::getenv("QOHOST_FFMPEG");
    auto found = process_run::findProgram(chosen && *chosen ? chosen : "ffmpeg");
    if (!found) {
        throw Failure(ExitCode::decoderFailed, "--thumbs needs ffmpeg, which is not installed (package ffmpeg)");
    }
    return *found;
}

std::filesystem::path cellPath(const std::filesystem::path &dir, size_t index)
{
    char name[32];
    // The three-digit number must match the thumb-%03d.png pattern that writeContactSheet passes
    // to ffmpeg: index 7 gives thumb-007.png.
    std::snprintf(name, sizeof name, "thumb-%03zu.png", index);
    return dir / name;
}

constexpr const char *kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// ffmpeg's drawtext filters for the lines, bottom line lowest, quoted for
// the filter graph.
std::string drawText(const std::vector<std::string> &labels)
{
    std::error_code ec;
    // Without the font the cells carry no labels, but the pictures are still made.
    if (labels.empty() || !std::filesystem::exists(kFont, ec)) {
        return "";
    }
    std::string filters;
    for (size_t line = 0; line < labels.size(); ++line) {
        // Quoted for the graph, with colons escaped for drawtext's own options.
        std::string quoted;
        // Quotes and backslashes are dropped, as a quote would end the quoted text; a colon gets a
        // backslash, so 0:01 becomes 0\:01.
        for (char c : labels[line]) {
            if (c == '\'' || c == '\\') {
                continue;
            }
            if (c == ':') {
                quoted += '\\';
            }
            quoted += c;
        }
        size_t fromBottom = labels.size() - 1 - line;
        filters += std::string(",drawtext=fontfile=") + kFont + ":text='" + quoted + "'" + ":x=4:y=h-th-4-" +
                   std::to_string(fromBottom * 18) +
                   ":fontsize=14:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=2";
    }
    return filters;
}

// The key frame's elementary stream, written beside the frame: a seek frame
// carries no PAT or PMT, so ffmpeg may not learn its codec from the packets.
std::filesystem::path writeElementaryStream(const std::filesystem::path &frame)
{
    std::ifstream in(frame, std::ios::binary);
    std::vector<uint8_t> packets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> payload = firstPesPayload(packets);
    if (payload.empty()) {
        return {};
    }
    std::filesystem::path es = frame;
    es.replace_extension(".es");
    std::ofstream out(es, std::ios::binary);
    out.write(reinterpret_cast<const char *>(payload.data()), std::streamsize(payload.size()));
    // The stream closes on return, so its buffer is written out before ffmpeg opens the file. An
    // empty path tells the caller to try the frame alone.
    return out ? es : std::filesystem::path{};
}

bool decodeFirstPicture(const std::string &ffmpeg, const SheetCell &cell, const std::filesystem::path &picture)
{
    // The picture is scaled to fit inside the cell with its shape kept, then centred: 1440x1080
    // becomes 240x180 with a bar of 40 pixels at each side.
    std::string fit = std::string("scale=") + kCell + ":force_original_aspect_ratio=decrease,pad=" + kCell +
                      ":(ow-iw)/2:(oh-ih)/2" + drawText(cell.labels);
    std::vector<std::filesystem::path> inputs;
    if (auto es = writeElementaryStream(cell.frame); !es.empty()) {
        inputs.push_back(es);
    }
    // The frame itself is the fallback, tried when there is no elementary stream or it does not
    // decode.
    inputs.push_back(cell.frame);
    for (const auto &input : inputs) {
        // Later pictures of the frame may lack their references; only the first counts.
        auto result = process_run::run({ffmpeg, "-nostdin", "-v", "fatal", "-y", "-i", input.string(), "-frames:v", "1",
                                        "-vf", fit, picture.string()});
        std::error_code ec;
        if (result.exitStatus == 0 && std::filesystem::file_size(picture, ec) > 0) {
            return true;
        }
    }
    return false;
}

void greyPlaceholder(const std::string &ffmpeg, const SheetCell &cell, const std::filesystem::path &picture)
{
    std::vector<std::string> labels{kNoPictureLabel};
    labels.insert(labels.end(), cell.labels.begin(), cell.labels.end());
    // The null filter changes nothing; it gives drawText's leading comma a filter to follow, and
    // leaves a valid graph when drawText returns nothing.
    process_run::run({ffmpeg, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                      std::string("color=c=gray:s=") + "320x180", "-frames:v", "1", "-vf", "null" + drawText(labels),
                      picture.string()});
}

} // namespace

SheetResult writeContactSheet(const std::vector<SheetCell> &frames, const std::filesystem::path &sheet,
                              const std::filesystem::path &workDir)
{
    std::string ffmpeg = ffmpegProgram();
    SheetResult result;
    for (size_t i = 0; i < frames.size(); ++i) {
        // The placeholder takes the failed cell's number, because ffmpeg would end the image
        // sequence at a gap.
        if (!decodeFirstPicture(ffmpeg, frames[i], cellPath(workDir, i))) {
            result.undecodable.push_back(i);
            greyPlaceholder(ffmpeg, frames[i], cellPath(workDir, i));
        }
    }
    size_t columns = std::min(frames.size(), kColumns);
    // Rounds up: 10 frames give 4 columns and 3 rows, 2 frames give 2 columns and 1 row.
    size_t rows = (frames.size() + kColumns - 1) / kColumns;
    std::string tile =
        "tile=" + std::to_string(columns) + "x" + std::to_string(rows) + ":padding=4:margin=4:color=white";
    auto made = process_run::run({ffmpeg, "-nostdin", "-v", "error", "-y", "-start_number", "0", "-i",
                                  (workDir / "thumb-%03d.png").string(), "-vf", tile, "-frames:v", "1", "-update", "1",
                                  sheet.string()});
    // A failed tiling throws, while cells that did not decode are merely reported through
    // undecodable.
    if (made.exitStatus != 0) {
        throw Failure(ExitCode::outputFailed,
                      "cannot write the contact sheet " + sheet.string() + ": " + made.lastError);
    }
    return result;
}

} // namespace qohost
