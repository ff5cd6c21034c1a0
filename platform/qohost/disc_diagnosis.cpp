// SPDX-License-Identifier: LGPL-2.1-or-later
#include "disc_diagnosis.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libbluray/bluray.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bdmv_places.h"
#include "bdmv_units.h"
#include "disc_library_log.h"
#include "disc_protection.h"
#include "disc_view.h"
#include "guard_reports.h"
#include "path_hints.h"
#include "text_format.h"

namespace qohost {

namespace {

namespace fs = std::filesystem;

// Narrows a failed open or read down to one cause by going from the outside in: the path, the
// navigation files, opening and decryption, the requested playlist, the title list, the chosen
// title's clips and a first read. The first step that fails supplies the Failure, so later steps
// can rely on what earlier ones established. Causes gathers the reports that arrive meanwhile and
// is moved on between steps, so that a message names what its own step ran into. The clip and file
// checks also serve the explanations given outside a failed open.
bool isFolder(const std::string &path)
{
    struct stat about {};
    return stat(path.c_str(), &about) == 0 && S_ISDIR(about.st_mode);
}

// The system's reason why this file or folder cannot be read, if any. Opened
// without waiting, so that a FIFO or a device in a file's place cannot hang.
std::optional<std::string> readFailure(const fs::path &path, bool folder)
{
    // Messages have the form "path: reason". diagnoseOpenFailure and explainedRefusal cut the
    // reason out after the last ": ", so a new message must keep that ending and have no ": "
    // within the reason.
    if (folder) {
        DIR *dir = opendir(path.c_str());
        if (dir == nullptr) {
            return path.string() + ": " + std::strerror(errno);
        }
        closedir(dir);
        return std::nullopt;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return path.string() + ": " + std::strerror(errno);
    }
    struct stat about {};
    if (fstat(fd, &about) != 0) {
        // Saved first, since close may overwrite errno.
        int error = errno;
        close(fd);
        return path.string() + ": " + std::strerror(error);
    }
    if (!S_ISREG(about.st_mode)) {
        close(fd);
        return path.string() + ": not a regular file";
    }
    // A file can open and still fail on its first read, for instance on a damaged medium. An empty
    // file gives 0 bytes, not an error, and passes here.
    char byte;
    ssize_t got = read(fd, &byte, 1);
    int error = errno;
    close(fd);
    if (got < 0) {
        return path.string() + ": " + std::strerror(error);
    }
    return std::nullopt;
}

// The disc's navigation files that libbluray needs before it finds a title.
std::optional<std::string> navigationFailure(const fs::path &disc)
{
    const fs::path bdmv = disc / BDMV_DIR;
    // Parents stand before their contents, so a folder without permission is named itself and not
    // through a file inside it.
    const std::pair<fs::path, bool> needed[] = {{disc, true},
                                                {bdmv, true},
                                                {disc / BDMV_INDEX_FILE, false},
                                                {disc / BDMV_PLAYLIST_DIR, true},
                                                {disc / BDMV_CLIPINF_DIR, true}};
    for (const auto &[path, folder] : needed) {
        struct stat about {};
        // Only a missing entry is passed over. Another stat error, such as a denied permission,
        // goes on to readFailure, which words it. The disc's own folder is never passed over.
        if (stat(path.c_str(), &about) != 0 && errno == ENOENT && path != disc) {
            continue; // libbluray says what is missing
        }
        if (auto failure = readFailure(path, folder)) {
            return failure;
        }
    }
    return std::nullopt;
}

// What a folder lacks to be a disc: its BDMV folder, or the index in it,
// named from the path as given.
std::optional<std::string> missingDiscFile(const std::string &path)
{
    const fs::path root = discRoot(path);
    const bool givenBdmv = discRoot(path) != path;
    // With an error_code these checks do not throw; a folder that cannot be examined counts as
    // lacking the entry.
    std::error_code ec;
    if (!fs::is_directory(root / BDMV_DIR, ec)) {
        return std::string("no BDMV folder in it (a disc folder holds BDMV/index.bdmv)");
    }
    if (!fs::exists(root / BDMV_INDEX_FILE, ec)) {
        return std::string(givenBdmv ? "no index.bdmv in it" : "no BDMV/index.bdmv in it");
    }
    return std::nullopt;
}

std::string clipFile(const std::string &disc, const BLURAY_CLIP_INFO &clip)
{
    // The ID is read up to 5 characters, whether or not a terminator follows: "00001" gives
    // 00001.m2ts in the stream folder.
    return (fs::path(disc) / BDMV_STREAM_DIR / (std::string(clip.clip_id, strnlen(clip.clip_id, 5)) + ".m2ts"))
        .string();
}

// Goes through the clips in playing order and stops at the first that cannot be read or is too
// short. An empty title has no failure.
std::optional<std::string> clipFailure(const std::string &disc, const BLURAY_TITLE_INFO &title)
{
    for (uint32_t i = 0; i < title.clip_count; ++i) {
        const BLURAY_CLIP_INFO &clip = title.clips[i];
        std::string file = clipFile(disc, clip);
        if (auto failure = readFailure(file, false)) {
            return failure;
        }
        std::error_code ec;
        uint64_t size = fs::file_size(file, ec);
        // Widened before multiplying, as large clips pass 4 GiB. With source packets of 192 bytes,
        // 1000 packets need 192000 bytes: a file of 191999 is cut short, a longer one passes.
        uint64_t needed = uint64_t(clip.pkt_count) * bdmv::kSourcePacketSize;
        if (!ec && size < needed) {
            return file + ": cut short, " + std::to_string(size) + " of at least " + std::to_string(needed) + " bytes";
        }
    }
    return std::nullopt;
}

// Tries real playback where the file checks cannot tell, as inside an image. It leaves this
// playlist selected in bd, and the read starts at the playlist's beginning.
bool clipsReadable(bluray *bd, uint32_t playlist)
{
    if (bd_select_playlist(bd, playlist) <= 0) {
        return false;
    }
    // libbluray reads in 6144-byte units; a title that yields none is unreadable.
    std::vector<unsigned char> unit(bdmv::kAlignedUnitSize);
    return bd_read(bd, unit.data(), static_cast<int>(unit.size())) > 0;
}

// The causes the diagnosis names: what the file layer refused (else
// libbluray's message) while the failing step ran, or over the whole
// diagnosis when no step failed.
class Causes {
public:
    // Drops a library message left over from before the diagnosis, so that it cannot be blamed on
    // the first step. File-layer reports already waiting go to the earlier ones, which ofAll still
    // shows.
    Causes() { step(); }
    // Forgets what the previous step reported, keeping its refusals.
    void step()
    {
        // Reports still waiting belong to the step that ends here, so they are fetched before
        // current_ is moved to earlier_.
        pull();
        earlier_.insert(earlier_.end(), current_.begin(), current_.end());
        current_.clear();
        takeDiscLibraryMessage();
    }
    // The file layer's refusals in this step so far.
    const std::vector<std::string> &ofThisStep()
    {
        // Leaves the reports in place, so a caller can test for refusals first and still get their
        // text from ofStep.
        pull();
        return current_;
    }
    // " (...)" for the step that failed, or empty.
    std::string ofStep()
    {
        pull();
        std::string named = listed(current_);
        // Refusals named here do not reach earlier_, so ofAll will not list them again.
        current_.clear();
        return named;
    }
    // " (the title list lost ...)" when the file layer refused a file while
    // the titles were listed, else as ofStep.
    std::string lostFromTitles(const std::string &disc)
    {
        pull();
        if (current_.empty()) {
            return ofStep();
        }
        std::vector<std::string> explained;
        for (const std::string &report : current_) {
            // The sentence already says "lost", so the 8 characters of "refused " are cut:
            // "refused FILE: Permission denied" becomes "FILE: Permission denied".
            std::string said = explainedRefusal(report, disc);
            explained.push_back(said.starts_with("refused ") ? said.substr(8) : said);
        }
        current_.clear();
        // Taken and dropped, because the refusals explain the loss and the message would otherwise
        // wait for a later step.
        takeDiscLibraryMessage();
        std::string named;
        for (const std::string &report : explained) {
            // Compared after explaining, so two reports that end up with the same text appear
            // once. A report contained in the text so far is skipped too.
            if (named.find(report) == std::string::npos) {
                named += (named.empty() ? "" : "; ") + report;
            }
        }
        return " (the title list lost " + named + ")";
    }
    std::string ofAll()
    {
        step();
        return listed(earlier_);
    }

private:
    void pull()
    {
        for (std::string &report : takeGuardReports()) {
            current_.push_back(std::move(report));
        }
    }
    static std::string listed(const std::vector<std::string> &reports)
    {
        std::string refusals;
        for (const std::string &report : reports) {
            if (refusals.find(report) == std::string::npos) {
                refusals += (refusals.empty() ? "" : "; ") + report;
            }
        }
        // Taken even when refusals win below, so that this step's message does not turn up under
        // the next one.
        std::string message = takeDiscLibraryMessage();
        if (!refusals.empty()) {
            return " (" + refusals + ")";
        }
        return message.empty() ? "" : " (libbluray: " + message + ")";
    }
    std::vector<std::string> earlier_, current_;
};

// The playlists a disc without a listed title has, and the locator that
// plays the longest of them.
std::string otherPlaylists(bluray *bd, const std::string &path)
{
    std::string list;
    std::optional<uint32_t> longest;
    uint64_t longestDuration = 0;
    // This replaces the title list held by bd; the indexes below refer to the unfiltered list.
    uint32_t count = bd_get_titles(bd, TITLES_ALL, 0);
    for (uint32_t i = 0; i < count; ++i) {
        TitleInfo info{bd_get_title_info(bd, i, 0)};
        if (!info) {
            continue;
        }
        char name[16];
        std::snprintf(name, sizeof name, "%05u", info->playlist);
        // Durations come in 90 kHz ticks: 5400000 ticks are 60000 ms, one minute.
        list += (list.empty() ? "" : ", ") + std::string(name) + " (" +
                formatTimeMs(int64_t(info->duration / bdmv::kTicksPerMs)) + ")";
        // The first readable playlist is taken even at duration 0. After that only a strictly
        // longer one replaces it: of 10, 20 and 20 minutes, the second wins.
        if (!longest || info->duration > longestDuration) {
            longest = info->playlist;
            longestDuration = info->duration;
        }
    }
    if (!longest) {
        return "";
    }
    return "; its playlists: " + list + "; bluray:" + path + "?playlist=" + std::to_string(*longest) +
           " plays the longest";
}

} // namespace

Failure diagnoseOpenFailure(const std::string &text, const Locator &locator)
{
    const std::string &path = locator.path;
    struct stat about {};
    // Tested before stat, whose error for an empty path would not say that the locator lacks one.
    if (path.empty()) {
        return Failure(ExitCode::noDisc, "no disc at '': the locator names no path");
    }
    if (stat(path.c_str(), &about) != 0) {
        return Failure(ExitCode::noDisc, "no disc at '" + path + "': " + std::strerror(errno));
    }
    // A disc folder has its navigation files checked one by one; an image is a single file to the
    // system, so only its own readability can be tested.
    if (isFolder(path)) {
        if (auto failure = navigationFailure(path)) {
            return Failure(ExitCode::noDisc, "no disc at '" + path + "': cannot read " + *failure);
        }
    } else if (auto failure = readFailure(path, false)) {
        return Failure(ExitCode::noDisc, "no disc at '" + path + "': cannot read " + *failure);
    }
    // Must exist before openDisc, so that what the opening reports counts as the first step.
    Causes causes;
    DiscHandle bd = openDisc(path);
    const BLURAY_DISC_INFO *disc = bd ? bd_get_disc_info(bd.get()) : nullptr;
    if (disc == nullptr || !disc->bluray_detected) {
        // Encryption is considered before missing files: a disc turned away for its protection may
        // have its files complete, and the remedy is a different one.
        if (const BLURAY_DISC_INFO *refused = bd.refusedProtection()) {
            if (auto failure = undecryptableDisc(path, protectionOf(*refused))) {
                return *failure;
            }
        }
        if (isFolder(path)) {
            if (auto missing = missingDiscFile(path)) {
                return Failure(ExitCode::noDisc, "no disc at '" + path + "': " + *missing);
            }
        }
        // Read before the message is built, because ofStep empties the list.
        bool refused = !causes.ofThisStep().empty();
        return Failure(ExitCode::noDisc, "no disc at '" + path + "': " +
                                             (refused ? "the file layer refuses it" : "libbluray finds no BDMV there") +
                                             causes.ofStep());
    }
    // A negative number means that the locator asks for no particular playlist.
    if (locator.playlist >= 0) {
        causes.step();
        if (!playlistInfo(bd.get(), uint32_t(locator.playlist))) {
            char file[40];
            std::snprintf(file, sizeof file, BDMV_PLAYLIST_FOLDER "%05d.mpls", int(locator.playlist));
            std::string cause = causes.ofStep();
            if (isFolder(path)) {
                // The system's reason is more exact than what the step reported, so it replaces
                // that when the playlist file itself cannot be read.
                if (auto failure = readFailure(fs::path(path) / file, false)) {
                    // Keeps the part after the last ": ", so "/disc/FILE: Permission denied" gives
                    // "Permission denied" and the path is not said twice.
                    cause = " (" + std::string(file) + ": " + failure->substr(failure->rfind(": ") + 2) + ")";
                }
            }
            return Failure(ExitCode::noPlaylist,
                           "the disc at '" + path + "' has no playlist " + std::to_string(locator.playlist) +
                               (cause.empty() ? " (" + std::string(file) + ": not readable)" : cause) +
                               "; qohost list bluray:" + path + " shows the disc's playlists");
        }
    }
    causes.step();
    if (listTitles(bd.get()) == 0) {
        return Failure(ExitCode::noPlaylist, "the disc at '" + path + "' lists no title of 3 minutes or more" +
                                                 otherPlaylists(bd.get(), path) + causes.lostFromTitles(path));
    }
    causes.step();
    auto playlist = chosenPlaylist(bd.get(), locator);
    // Without a chosen playlist the title stays null, so past the check below both playlist and
    // title can be dereferenced.
    TitleInfo title = playlist ? playlistInfo(bd.get(), *playlist) : nullptr;
    if (!title) {
        return Failure(ExitCode::noPlaylist, "the disc at '" + path + "' has no playlist to play" + causes.ofStep());
    }
    // A key that decrypts nothing is libaacs's success: only the units tell.
    if (!bd.titleDecrypts(*playlist, path)) {
        // When no reason comes back, the diagnosis goes on to the clips instead of blaming the
        // encryption.
        if (auto failure = undecryptableDisc(path, protectionOf(*bd.refusedProtection(), bd.unitsUndecrypted()))) {
            return *failure;
        }
    }
    if (isFolder(path)) {
        if (auto failure = clipFailure(path, *title)) {
            return Failure(ExitCode::clipsUnreadable,
                           "the clips of playlist " + std::to_string(*playlist) + " cannot be read: " + *failure);
        }
    }
    // Starts afresh so that refusals from listing and decrypting are not given as the reason for a
    // failed read.
    causes.step();
    if (!clipsReadable(bd.get(), *playlist)) {
        return Failure(ExitCode::clipsUnreadable, "the clips of playlist " + std::to_string(*playlist) + " on '" +
                                                      path + "' cannot be read" + causes.ofStep());
    }
    // Each check passed, so the cause lies in the plug-in's own opening; the refusals kept from
    // earlier steps are added as hints.
    return Failure(ExitCode::openRefused,
                   "the plug-in could not open " + text + " (find-stream failed)" + causes.ofAll());
}

std::string explainedRefusal(const std::string &report, const std::string &disc)
{
    static const std::string prefix = "refused ", vague = ": cannot be opened";
    if (!report.starts_with(prefix) || !report.ends_with(vague) || !isFolder(disc)) {
        return report;
    }
    // The two fixed parts cannot overlap, since one ends in a space and the other begins with a
    // colon, so the subtraction cannot wrap below zero. "refused a/b: cannot be opened" yields
    // "a/b".
    const std::string file = report.substr(prefix.size(), report.size() - prefix.size() - vague.size());
    if (auto failure = readFailure(fs::path(discRoot(disc)) / file, false)) {
        return prefix + file + ": " + failure->substr(failure->rfind(": ") + 2);
    }
    // The system can read the file, so it has no better reason and the report stays as it came.
    return report;
}

std::optional<std::string> unreadableClip(const Locator &locator)
{
    if (!isFolder(locator.path)) {
        return std::nullopt;
    }
    // Opens the disc through a handle of its own, apart from the plug-in's playback.
    DiscHandle bd = openDisc(locator.path);
    if (!bd) {
        return std::nullopt;
    }
    auto playlist = chosenPlaylist(bd.get(), locator);
    TitleInfo title = playlist ? playlistInfo(bd.get(), *playlist) : nullptr;
    // nullopt stands for "no clip to blame": the clips may be whole, or no title could be worked
    // out.
    return title ? clipFailure(locator.path, *title) : std::nullopt;
}

} // namespace qohost
