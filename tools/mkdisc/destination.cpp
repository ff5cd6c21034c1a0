// SPDX-License-Identifier: LGPL-2.1-or-later
#include "destination.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace mkdisc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The folders mkdisc makes; emptied, they go too.
const std::vector<std::string> &ownFolders()
{
    // Children stand before their parents: clearDestination() walks this list once and removes a
    // folder only when it is empty, so BDMV must come last. collectForeign() also uses it to
    // decide which folders to look into.
    static const std::vector<std::string> folders = {
        "BDMV/BACKUP/PLAYLIST", "BDMV/BACKUP/CLIPINF", "BDMV/BACKUP", "BDMV/PLAYLIST",
        "BDMV/CLIPINF",         "BDMV/STREAM",         "BDMV"};
    return folders;
}

// What identifies a file as unchanged: size and time must both be equal. The contents are not
// read, which keeps the check quick for large streams.
struct FileStamp {
    uintmax_t size = 0;
    std::string modified; // UTC, to the nanosecond: readable, and ordered as text
    bool operator==(const FileStamp &) const = default;
};

// "2026-12-26T07:35:12.123456789Z"
std::string timeText(fs::file_time_type time)
{
    // The file clock may have an epoch of its own, so the time is converted to the system clock,
    // which gmtime_r() expects to count from 1970.
    const auto since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(time).time_since_epoch());
    const int64_t ns = since.count();
    // Rounds down, where plain division rounds towards zero, so that the fraction is never
    // negative. For -1 ns the quotient 0 becomes -1 and the fraction 999999999, which prints as
    // 23:59:59.999999999 on the last day of 1969.
    const int64_t seconds = ns / 1000000000 - (ns % 1000000000 < 0 ? 1 : 0);
    const int64_t fraction = ns - seconds * 1000000000;
    const time_t whole = static_cast<time_t>(seconds);
    struct tm utc {};
    gmtime_r(&whole, &utc);
    char text[48];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%09lldZ", static_cast<long long>(fraction));
    return text;
}

// Follows symbolic links and throws when the file is missing, so callers first check that the path
// itself is a regular file.
FileStamp stampOf(const fs::path &file)
{
    return {fs::file_size(file), timeText(fs::last_write_time(file))};
}

json readList(const fs::path &dir)
{
    std::ifstream in(dir / kWrittenFilesName);
    if (!in) {
        return json::object();
    }
    // Parsing without exceptions yields a discarded value for malformed text. That ends as an
    // empty object, like a missing list, and then no file counts as mkdisc's: a damaged list leads
    // to refusing, not to removing.
    json list = json::parse(in, nullptr, false);
    return list.is_object() ? list : json::object();
}

// Must hold before stampIn() or a read of "path": operator[] on a const json needs the key to
// exist, and get() throws on the wrong type. A negative size fails is_number_unsigned().
bool isRecord(const json &f)
{
    return f.is_object() && f.contains("path") && f["path"].is_string() && f.contains("size") &&
           f["size"].is_number_unsigned() && f.contains("modified") &&
           (f["modified"].is_string() || f["modified"].is_number_integer());
}

// Lists of earlier versions keep the file clock's count.
FileStamp stampIn(const json &f)
{
    // A count is turned into the same text that stampOf() makes, so both forms compare with ==.
    const json &modified = f["modified"];
    return {f["size"].get<uintmax_t>(),
            modified.is_string() ? modified.get<std::string>()
                                 : timeText(fs::file_time_type(fs::file_time_type::duration(modified.get<int64_t>())))};
}

// `name` is stored as given: relative to the folder for the disc's files, absolute for the image,
// which may lie elsewhere.
json record(const fs::path &file, const std::string &name)
{
    const FileStamp stamp = stampOf(file);
    return {{"path", name}, {"size", stamp.size}, {"modified", stamp.modified}};
}

void writeList(const fs::path &dir, const json &list)
{
    std::ofstream out(dir / kWrittenFilesName, std::ios::trunc);
    out << list.dump(1) << '\n';
    if (!out) {
        throw std::runtime_error("cannot write " + (dir / kWrittenFilesName).string());
    }
}

// Where mkdisc writes: truth.json and under BDMV/; a list naming any other
// place (an edited one, "../x") names nothing mkdisc may remove.
bool isOwnPlace(const std::string &relative)
{
    const fs::path p(relative);
    // Only the normal spelling passes, so "BDMV/../x" is refused here because it normalises to
    // "x". "../x" is already normal and is caught by the loop below.
    if (p.is_absolute() || p.lexically_normal().generic_string() != relative) {
        return false;
    }
    for (const auto &part : p) {
        if (part == "..") {
            return false;
        }
    }
    return relative == "truth.json" || relative.starts_with("BDMV/");
}

// `path` below `dir`, relative to it; empty when it lies elsewhere.
fs::path inside(const fs::path &dir, const fs::path &path)
{
    // Works on the text of the paths alone, so neither needs to exist and links are not resolved.
    // With dir /d/out, /d/out/a.iso gives "a.iso", /d/b.iso gives "../b.iso" and so an empty path,
    // and /d/out itself gives "." and is empty too.
    const fs::path relative =
        fs::absolute(path).lexically_normal().lexically_relative(fs::absolute(dir).lexically_normal());
    return relative.empty() || *relative.begin() == ".." || relative == "." ? fs::path() : relative;
}

// mkdisc's files in dir: the disc's, and its image when it lies in dir too.
std::map<std::string, FileStamp> writtenFiles(const fs::path &dir)
{
    std::map<std::string, FileStamp> files;
    const json list = readList(dir);
    if (list.contains("files") && list["files"].is_array()) {
        for (const json &f : list["files"]) {
            if (isRecord(f) && isOwnPlace(f["path"].get<std::string>())) {
                files[f["path"].get<std::string>()] = stampIn(f);
            }
        }
    }
    // The image may have any name in dir, so isOwnPlace() does not apply to it; inside() drops an
    // image kept elsewhere, which clearing this folder must not touch.
    if (list.contains("image") && isRecord(list["image"])) {
        const fs::path relative = inside(dir, list["image"]["path"].get<std::string>());
        if (!relative.empty()) {
            files[relative.generic_string()] = stampIn(list["image"]);
        }
    }
    return files;
}

bool isOwnFolder(const std::string &relative)
{
    const auto &folders = ownFolders();
    return std::find(folders.begin(), folders.end(), relative) != folders.end();
}

// Whether `entry` is a file mkdisc wrote and nobody changed since.
bool isOwnFile(const fs::directory_entry &entry, const std::string &relative,
               const std::map<std::string, FileStamp> &written)
{
    auto it = written.find(relative);
    std::error_code ec;
    // The order matters: stampOf() comes last because it throws for a folder on file_size(), and a
    // link is ruled out before its target could be measured.
    return it != written.end() && entry.is_regular_file(ec) && !entry.is_symlink(ec) &&
           stampOf(entry.path()) == it->second;
}

void collectForeign(const fs::path &dir, const fs::path &folder, const std::map<std::string, FileStamp> &written,
                    std::vector<std::string> &foreign)
{
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), dir).generic_string();
        std::error_code ec;
        // The list is skipped only when it names at least one file that could be mkdisc's.
        // Otherwise it is reported like any other entry, since it proves nothing.
        if (relative == kWrittenFilesName && !written.empty()) {
            continue;
        }
        // Only folders mkdisc makes are entered, and never through a link. Any other folder is
        // reported whole with a trailing slash, "photos/", without listing its contents. An empty
        // folder of mkdisc's own adds nothing.
        if (entry.is_directory(ec) && !entry.is_symlink(ec) && isOwnFolder(relative)) {
            collectForeign(dir, entry.path(), written, foreign);
            continue;
        }
        if (!isOwnFile(entry, relative, written)) {
            foreign.push_back(relative + (entry.is_directory(ec) ? "/" : ""));
        }
    }
}

// A name beside `path` that nothing has yet: BDMV.set-aside, BDMV.set-aside-2, ...
fs::path freeNameBeside(const fs::path &path)
{
    fs::path aside = path;
    aside += ".set-aside";
    // symlink_status() looks at the name itself, so a link whose target is gone still counts as
    // taken.
    for (int n = 2; fs::exists(fs::symlink_status(aside)); ++n) {
        aside = path;
        aside += ".set-aside-" + std::to_string(n);
    }
    return aside;
}

// Keeps the error to one line: five entries give "a, b, c and 2 more".
std::string shortList(const std::vector<std::string> &entries)
{
    std::string text;
    for (size_t i = 0; i < entries.size() && i < 3; ++i) {
        text += (i ? ", " : "") + entries[i];
    }
    if (entries.size() > 3) {
        text += " and " + std::to_string(entries.size() - 3) + " more";
    }
    return text;
}

// Moves a foreign BDMV/ or truth.json out of the way; the rest stays.
void setAside(const fs::path &dir, const std::vector<std::string> &foreign)
{
    for (const char *name : {"BDMV", "truth.json", kWrittenFilesName}) {
        // The slash keeps similar names apart: "BDMV/x" matches BDMV, while "BDMV.set-aside/" from
        // an earlier run does not and stays where it is.
        const bool inTheWay = std::any_of(foreign.begin(), foreign.end(), [&](const std::string &e) {
            return e == name || e == std::string(name) + "/" || e.starts_with(std::string(name) + "/");
        });
        if (!inTheWay) {
            continue;
        }
        // One foreign entry below BDMV moves the whole folder, mkdisc's own files in it included.
        // The new name is in the same parent, so nothing is copied.
        const fs::path from = dir / name, to = freeNameBeside(from);
        fs::rename(from, to);
        std::fprintf(stderr, "mkdisc: set %s aside as %s (mkdisc did not make it)\n", from.c_str(), to.c_str());
    }
}

} // namespace

std::vector<std::string> foreignEntries(const fs::path &dir)
{
    std::vector<std::string> foreign;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        return foreign;
    }
    collectForeign(dir, dir, writtenFiles(dir), foreign);
    // Directory order is unspecified; sorting makes the message the same on every run.
    std::sort(foreign.begin(), foreign.end());
    return foreign;
}

void clearDestination(const fs::path &dir, bool force)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir)) && !fs::is_directory(dir, ec)) {
        throw std::runtime_error(dir.string() + " is not a folder");
    }
    const auto foreign = foreignEntries(dir);
    if (!foreign.empty() && !force) {
        throw std::runtime_error(
            dir.string() + " holds what mkdisc did not make: " + shortList(foreign) +
            " (give a new or empty folder, or --force to set a BDMV/ or truth.json in the way aside)");
    }
    if (!foreign.empty()) {
        setAside(dir, foreign);
    }
    // Only files that are still mkdisc's own are removed, and folders once empty.
    const auto written = writtenFiles(dir);
    for (const auto &[relative, stamp] : written) {
        const fs::path file = dir / relative;
        // Checked again file by file: setAside() may have moved some of them, and with force a
        // changed file outside BDMV/ is still in place and must be kept.
        if (fs::is_regular_file(fs::symlink_status(file)) && stampOf(file) == stamp) {
            fs::remove(file);
        }
    }
    for (const auto &folder : ownFolders()) {
        if (fs::is_directory(fs::symlink_status(dir / folder)) && fs::is_empty(dir / folder)) {
            fs::remove(dir / folder);
        }
    }
    // The list goes last. If a removal above throws, it is still there to vouch for the files that
    // remain. The error code is ignored because there may be no list at all.
    fs::remove(dir / kWrittenFilesName, ec);
}

// Claims whatever lies under BDMV/ without asking who wrote it, so it belongs after
// clearDestination() and the writing of the disc. It builds a new list without an "image" entry;
// recordImage() has to come later.
void recordWrittenFiles(const fs::path &dir)
{
    json files = json::array();
    auto add = [&](const fs::path &file) { files.push_back(record(file, fs::relative(file, dir).generic_string())); };
    std::error_code ec;
    if (fs::is_directory(dir / "BDMV", ec)) {
        for (const auto &entry : fs::recursive_directory_iterator(dir / "BDMV")) {
            if (entry.is_regular_file()) {
                add(entry.path());
            }
        }
    }
    if (fs::is_regular_file(dir / "truth.json", ec)) {
        add(dir / "truth.json");
    }
    writeList(dir, json{{"writtenBy", "mkdisc"}, {"files", files}});
}

bool makeDestination(const fs::path &dir)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir, ec))) {
        if (!fs::is_directory(dir, ec)) {
            throw std::runtime_error(dir.string() + " is not a folder");
        }
        return false;
    }
    if (!fs::create_directories(dir, ec) || ec) {
        throw std::runtime_error("cannot make the folder " + dir.string() + ": " + ec.message());
    }
    return true;
}

// clearDestination() would remove such a file before its packets are read. An input outside `dir`
// gives an empty text, which matches none of the names.
void refuseInputInDestination(const fs::path &dir, const fs::path &input)
{
    const fs::path relative = inside(dir, input);
    const std::string text = relative.generic_string();
    if (text == "truth.json" || text == kWrittenFilesName || text.starts_with("BDMV/")) {
        throw std::runtime_error(input.string() + " lies in " + dir.string() +
                                 ", whose disc mkdisc replaces: copy it elsewhere first");
    }
}

void claimImage(const fs::path &dir, const fs::path &image, bool force)
{
    const std::string relative = inside(dir, image).generic_string();
    // Needs its own test, because inside() returns an empty path both for the folder itself and
    // for a place outside it.
    if (fs::absolute(image).lexically_normal() == fs::absolute(dir).lexically_normal()) {
        throw std::runtime_error("--iso " + image.string() + " is the disc's folder itself; name a file for the image");
    }
    if (relative == "BDMV" || relative.starts_with("BDMV/") || relative == "truth.json" ||
        relative == kWrittenFilesName) {
        throw std::runtime_error("--iso " + image.string() + " would be part of the disc in " + dir.string() +
                                 "; put the image beside BDMV or elsewhere");
    }
    if (!fs::exists(fs::symlink_status(image))) {
        // Made and removed at once: a place that takes no file is told now, not after the disc.
        const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            throw std::runtime_error("cannot write the image " + image.string() + ": " + std::strerror(errno));
        }
        close(fd);
        fs::remove(image);
        return;
    }
    const json list = readList(dir);
    // The path is compared as text with what recordImage() stored, and the stamp is read last,
    // once the image is known to be a regular file.
    const bool ours = list.contains("image") && isRecord(list["image"]) &&
                      list["image"]["path"] == fs::absolute(image).string() &&
                      fs::is_regular_file(fs::symlink_status(image)) && stampOf(image) == stampIn(list["image"]);
    if (ours) {
        // Tests write permission on the old image. Without O_TRUNC its contents and time stay as
        // they are, so it still matches its record afterwards.
        const int fd = open(image.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            throw std::runtime_error("cannot write the image " + image.string() + ": " + std::strerror(errno));
        }
        close(fd);
        return;
    }
    if (!force) {
        throw std::runtime_error(image.string() + " exists and mkdisc did not make it (give a new name, or --force "
                                                  "to set it aside)");
    }
    const fs::path to = freeNameBeside(image);
    fs::rename(image, to);
    std::fprintf(stderr, "mkdisc: set %s aside as %s (mkdisc did not make it)\n", image.c_str(), to.c_str());
}

void recordImage(const fs::path &dir, const fs::path &image)
{
    // Reads the list back and adds to it, so the files entered by recordWrittenFiles() are kept;
    // an earlier image entry is replaced.
    json list = readList(dir);
    list["image"] = record(image, fs::absolute(image).string());
    writeList(dir, list);
}

} // namespace mkdisc
