// SPDX-License-Identifier: LGPL-2.1-or-later
#include "path_hints.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "bdmv_places.h"
#include "bdmv_units.h"

namespace qohost {

namespace {

namespace fs = std::filesystem;

// Inspects what a path holds so that a wrong argument gets a message naming the likely next step.
// Files are judged by their first bytes: sync bytes at packet distance for a transport stream, a
// sector identifier for a UDF image. notBlurayLocator returns its Failure for the caller to throw,
// while refuseFileThatIsNotADisc throws by itself and lets folders and missing paths pass.
constexpr uint8_t kSync = 0x47;
constexpr size_t kPacketsChecked = 8;

std::vector<uint8_t> head(const std::string &path, size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char *>(data.data()), std::streamsize(bytes));
    // A short read sets the fail state, and gcount then tells how much arrived; a file that cannot
    // be opened yields an empty vector.
    data.resize(in ? bytes : size_t(in.gcount()));
    return data;
}

bool syncedEvery(const std::vector<uint8_t> &data, size_t size, size_t offset)
{
    if (data.size() < size * kPacketsChecked) {
        return false;
    }
    for (size_t i = 0; i < kPacketsChecked; ++i) {
        if (data[i * size + offset] != kSync) {
            return false;
        }
    }
    return true;
}

// The volume recognition sequence of UDF starts at sector 16 of 2048 bytes.
bool isUdfImage(const std::string &path)
{
    constexpr size_t kSector = 2048, kFirst = 16, kSectors = 8;
    auto data = head(path, (kFirst + kSectors) * kSector);
    for (size_t s = kFirst; (s + 1) * kSector <= data.size(); ++s) {
        // The five-character identifier follows a type byte, hence the + 1.
        std::string_view id(reinterpret_cast<const char *>(data.data() + s * kSector + 1), 5);
        if (id == "NSR02" || id == "NSR03") {
            return true;
        }
    }
    return false;
}

// The disc folder a file lies in: the nearest folder above it that holds
// BDMV/index.bdmv.
std::optional<std::string> discHolding(const std::string &file)
{
    std::error_code ec;
    for (fs::path folder = fs::path(file).parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::is_regular_file(folder / BDMV_INDEX_FILE, ec)) {
            return folder.string();
        }
        // The parent of the root is the root itself, so without this test the loop would not end.
        if (folder == folder.parent_path()) {
            break;
        }
    }
    return std::nullopt;
}

} // namespace

std::string discRoot(const std::string &path)
{
    fs::path p(path);
    while (p.has_relative_path() && !p.has_filename()) {
        p = p.parent_path(); // trailing slashes
    }
    std::error_code ec;
    // The second test spares a disc folder that is itself named like BDMV_DIR and holds another
    // one inside.
    if (p.filename() == BDMV_DIR && !fs::is_directory(p / BDMV_DIR, ec) && fs::is_directory(p, ec)) {
        fs::path parent = p.parent_path();
        // A bare relative name has an empty parent, which means the current folder.
        return parent.empty() ? "." : parent.string();
    }
    return path;
}

bool looksLikeDisc(const std::string &path)
{
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        return fs::is_regular_file(fs::path(discRoot(path)) / BDMV_INDEX_FILE, ec);
    }
    return fs::is_regular_file(path, ec) && isUdfImage(path);
}

bool looksLikeTransportStream(const std::string &path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return false;
    }
    // Enough for eight packets of the larger size, which also covers eight of the smaller.
    auto data = head(path, bdmv::kSourcePacketSize * kPacketsChecked);
    return syncedEvery(data, bdmv::kTransportPacketSize, 0) ||
           syncedEvery(data, bdmv::kSourcePacketSize, bdmv::kSourcePacketHeaderSize);
}

Failure notBlurayLocator(const std::string &text)
{
    std::string message = "not a bluray: locator: '" + text + "'";
    if (looksLikeDisc(text)) {
        message += " (did you mean bluray:" + text + "?)";
    }
    return Failure(ExitCode::notBluray, message);
}

void refuseFileThatIsNotADisc(const std::string &path)
{
    // Tested before discHolding, so a clip inside a disc folder gets this answer as well.
    if (looksLikeTransportStream(path)) {
        throw Failure(ExitCode::noDisc, "'" + path + "' is a transport stream, not a disc: make one with mkdisc " +
                                            "--from-ts " + path + " DIR");
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || isUdfImage(path)) {
        return;
    }
    if (auto disc = discHolding(path)) {
        throw Failure(ExitCode::noDisc, "'" + path + "' is a file of the disc at '" + *disc +
                                            "', not a disc (did you mean bluray:" + *disc + "?)");
    }
    throw Failure(ExitCode::noDisc, "no disc at '" + path + "': a file, and not a UDF image of a disc");
}

} // namespace qohost
