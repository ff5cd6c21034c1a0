// SPDX-License-Identifier: LGPL-2.1-or-later
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "bdmv_places.h"

#include "bdmv_files.h"
#include "clip_file.h"
#include "clip_generator.h"
#include "destination.h"
#include "mkdisc.h"
#include "title_layout.h"
#include "ts_import.h"
#include "ts_probe.h"

namespace mkdisc {
namespace {

namespace fs = std::filesystem;

// Names have five digits, padded with zeros: 7 with "mpls" gives "00007.mpls". A larger number
// would need a sixth digit, hence the limit.
std::string fileName(uint32_t number, const char *extension)
{
    if (number > 99999) {
        throw std::runtime_error("file number above 99999");
    }
    char name[32];
    std::snprintf(name, sizeof name, "%05u.%s", static_cast<unsigned>(number), extension);
    return name;
}

void writeFile(const fs::path &file, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

// The navigation files go to BDMV/ and, when asked, to BDMV/BACKUP/.
class NavigationWriter {
public:
    NavigationWriter(const fs::path &bdmv, bool backup) : bdmv_(bdmv), backup_(backup) {}

    // `relative` is used below both roots, so the backup mirrors the original layout. The folders
    // must exist already, as an ofstream does not create them; makeFolders() takes the same
    // `backup` value.
    void write(const fs::path &relative, const std::vector<uint8_t> &bytes) const
    {
        writeFile(bdmv_ / relative, bytes);
        if (backup_) {
            writeFile(bdmv_ / "BACKUP" / relative, bytes);
        }
    }

private:
    fs::path bdmv_;
    bool backup_;
};

// A folder added here also belongs in ownFolders() in destination.cpp; otherwise the next run
// would take it for foreign and refuse the destination. Streams get no backup folder, since only
// navigation files are copied.
void makeFolders(const fs::path &bdmv, bool backup)
{
    for (const char *sub : {"PLAYLIST", "CLIPINF", "STREAM"}) {
        fs::create_directories(bdmv / sub);
    }
    if (backup) {
        for (const char *sub : {"PLAYLIST", "CLIPINF"}) {
            fs::create_directories(bdmv / "BACKUP" / sub);
        }
    }
}

// Needs a record whose file part is filled in: size and damage come from writeClipFile(), the rest
// from the clip's content.
ClipTruth clipTruth(const ClipRecord &rec)
{
    const ClipContent &c = rec.content;
    ClipTruth t;
    t.number = c.number;
    t.m2ts = BDMV_STREAM_FOLDER + fileName(c.number, "m2ts");
    t.packets = c.packets;
    t.fileSize = rec.file.fileSize;
    t.firstPts = c.startPts;
    t.endPts = c.endPts;
    t.packetsPerSecond = c.packetsPerSecond;
    t.videoPid = c.videoPid;
    t.programmes = c.programmes;
    t.damage = rec.file.damage;
    return t;
}

void checkUnique(const DiscDesc &disc)
{
    // Numbers become file names, so a second clip or playlist with the same number would overwrite
    // the first. The maps in writeFolders() are keyed by them as well.
    std::set<uint32_t> clips, playlists;
    for (const auto &c : disc.clips) {
        if (!clips.insert(c.number).second) {
            throw std::runtime_error("clip " + std::to_string(c.number) + " described twice");
        }
    }
    for (const auto &p : disc.playlists) {
        if (!playlists.insert(p.number).second) {
            throw std::runtime_error("playlist " + std::to_string(p.number) + " described twice");
        }
    }
    // firstTitleVideo() depends on this, as it takes the first layout without looking whether
    // there is one.
    if (disc.playlists.empty()) {
        throw std::runtime_error("a disc needs a playlist");
    }
}

// The video of title 1 (the lowest playlist's first clip), whose format and
// frame rate the index names.
const StreamAttributes *firstTitleVideo(const std::map<uint32_t, PlaylistLayout> &layouts,
                                        const std::map<uint32_t, ClipRecord> &clips)
{
    // The map is ordered by number, so begin() is the lowest playlist wherever it stood in the
    // description. The result points into `clips` and is valid as long as that map is; null means
    // that no stream has the clip's video PID.
    const ClipContent &clip = clips.at(layouts.begin()->second.truth.items.front().clip).content;
    for (const auto &prog : clip.programmes) {
        for (const auto &s : prog.streams) {
            if (s.pid == clip.videoPid) {
                return &s;
            }
        }
    }
    return nullptr;
}

// Every wrapped stream read far enough to know it can be wrapped, and
// described, before anything is written; its packets follow as it is.
std::map<uint32_t, ClipContent> wrapStreams(const DiscDesc &disc, const fs::path &dir)
{
    std::map<uint32_t, ClipContent> wrapped;
    for (const auto &desc : disc.clips) {
        if (!desc.fromTs.empty()) {
            // Refused before the probe and before clearDestination(), so a bad input leaves the
            // old disc as it was.
            refuseInputInDestination(dir, desc.fromTs);
            wrapped.emplace(desc.number, importClip(desc, probeTs(desc.fromTs)));
        }
    }
    return wrapped;
}

Truth writeFolders(const DiscDesc &disc, const fs::path &dir, std::map<uint32_t, ClipContent> wrapped)
{
    const fs::path bdmv = dir / "BDMV";
    makeFolders(bdmv, disc.backup);
    const NavigationWriter nav(bdmv, disc.backup);

    std::map<uint32_t, ClipRecord> clips;
    Truth truth;
    for (const auto &desc : disc.clips) {
        ClipRecord rec;
        // at() finds an entry for every clip with a fromTs, because wrapStreams() has added one
        // for each. It is moved out, which is enough since clip numbers are unique.
        rec.content = desc.fromTs.empty() ? generateClip(desc) : std::move(wrapped.at(desc.number));
        rec.file = writeClipFile(rec.content, desc.damage, bdmv / "STREAM" / fileName(desc.number, "m2ts"));
        rec.content.render = nullptr; // frees the packet plan, or closes the wrapped stream
        rec.content.finish = nullptr;
        nav.write(fs::path("CLIPINF") / fileName(desc.number, "clpi"), clipInfoFile(rec.content));
        // Has to come before the move on the next line, which empties `rec`.
        truth.clips.push_back(clipTruth(rec));
        clips.emplace(desc.number, std::move(rec));
    }

    std::map<uint32_t, PlaylistLayout> layouts; // by number, as titles are numbered
    // A second pass, since a playlist may name any clip and layOutPlaylist() looks them up in the
    // finished map.
    for (const auto &desc : disc.playlists) {
        layouts.emplace(desc.number, layOutPlaylist(desc, clips));
    }
    std::vector<uint32_t> numbers;
    for (auto &[number, layout] : layouts) {
        for (const auto &[earlier, other] : layouts) {
            // Only lower numbers are compared, and the first match wins. If 1, 5 and 9 are the
            // same, both 5 and 9 are marked as duplicates of 1, not 9 of 5.
            if (earlier >= number) {
                break;
            }
            if (samePlaylist(layout, other)) {
                layout.truth.duplicateOf = earlier;
                break;
            }
        }
        nav.write(fs::path("PLAYLIST") / fileName(number, "mpls"), playlistFile(layout.items, layout.marks));
        // Copies the truth, so duplicateOf must be set by now. Playlists are written and listed in
        // order of number, and `numbers` passes that same order to the movie objects.
        truth.playlists.push_back(layout.truth);
        numbers.push_back(number);
    }
    const StreamAttributes *video = firstTitleVideo(layouts, clips);
    // Without a video stream, format and rate are given as 0.
    nav.write("index.bdmv", indexFile(numbers.size(), video ? video->format : 0, video ? video->rate : 0));
    nav.write("MovieObject.bdmv", movieObjectFile(numbers));

    std::ofstream out(dir / "truth.json", std::ios::trunc);
    out << truthToJson(truth).dump(1) << '\n';
    if (!out) {
        throw std::runtime_error("cannot write " + (dir / "truth.json").string());
    }
    return truth;
}

} // namespace

Truth writeDisc(const DiscDesc &disc, const fs::path &dir, bool force)
{
    // The order protects the old disc: the description and the wrapped streams are checked first,
    // and the folder is cleared only when both have passed.
    checkUnique(disc);
    auto wrapped = wrapStreams(disc, dir);
    clearDestination(dir, force); // stale playlists would become titles
    try {
        Truth truth = writeFolders(disc, dir, std::move(wrapped));
        recordWrittenFiles(dir);
        return truth;
    } catch (...) {
        // A failure to write the list is swallowed, so that the `throw` below passes on the first
        // error, the one that explains what went wrong.
        try {
            recordWrittenFiles(dir); // a half-written disc is still mkdisc's to replace
        } catch (...) {
        }
        throw;
    }
}

Truth writePreset(std::string_view name, const fs::path &dir, bool force)
{
    return writeDisc(presetDescription(name), dir, force);
}

} // namespace mkdisc
