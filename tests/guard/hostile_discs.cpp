// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hostile_discs.h"

#include <sys/stat.h>

#include <stdexcept>

namespace guard_test {

// Each row pairs one edit with the diagnostic it must produce. That line may name another file
// than the one edited: a clip without an entry-point map, or with a raised STC offset, is reported
// against the playlist that uses it. The row for too many index titles expects the line about the
// BACKUP copy, so the second copy has to be checked as well as the main one.
std::span<const HostileRow> hostileRows()
{
    // Built on the first call and kept until the program ends, so the returned span stays valid. A
    // row that stops after its diagnostic takes the defaults of HostileRow: playlist 1 is refused,
    // and both copies are damaged.
    static const HostileRow rows[] = {
        // Playlists.
        {"mark-refers-past-the-play-items", kPlaylist,
         [](NavFile &f) { f.set(f.mark(0), bdmv::mark::playItem, 0xFFFF); },
         "refused BDMV/PLAYLIST/00001.mpls: mark refers to a play item that does not exist"},
        {"mark-refers-to-the-next-play-item", kPlaylist, [](NavFile &f) { f.set(f.mark(1), bdmv::mark::playItem, 1); },
         "refused BDMV/PLAYLIST/00001.mpls: mark refers to a play item that does not exist"},
        {"marks-past-the-end", kPlaylist, [](NavFile &f) { f.set(f.marks(), bdmv::marks::count, 0xFFFF); },
         "refused BDMV/PLAYLIST/00001.mpls: marks outside the file"},
        {"no-play-item", kPlaylist, [](NavFile &f) { f.set(f.playList(), bdmv::playList::playItemCount, 0); },
         "refused BDMV/PLAYLIST/00001.mpls: no play item"},
        {"play-item-longer-than-the-list", kPlaylist,
         [](NavFile &f) { f.set(f.firstPlayItem(), bdmv::playItem::length, 0xFFF0); },
         "refused BDMV/PLAYLIST/00001.mpls: play item length beyond the play list"},
        {"play-item-too-short", kPlaylist, [](NavFile &f) { f.set(f.firstPlayItem(), bdmv::playItem::length, 10); },
         "refused BDMV/PLAYLIST/00001.mpls: play item length beyond the play list"},
        {"play-item-count-past-the-list", kPlaylist,
         [](NavFile &f) { f.set(f.playList(), bdmv::playList::playItemCount, 40); },
         "refused BDMV/PLAYLIST/00001.mpls: play item beyond the play list"},
        {"play-item-ends-before-it-starts", kPlaylist,
         [](NavFile &f) {
             size_t item = f.firstPlayItem();
             // The new in time is derived from the out time, so the edit works whatever the
             // title's length. One tick too late is the smallest reversal: out minus in is -1, or
             // 0xFFFFFFFF in 32 bits.
             f.set(item, bdmv::playItem::inTime, f.get(item, bdmv::playItem::outTime) + 1);
         },
         // Modulo 2^32 an item of nearly 2^32 ticks, past its clip's sequence.
         "refused BDMV/PLAYLIST/00001.mpls: a play item's times lie outside its clip's presentation times"},
        {"clip-name-not-digits", kPlaylist,
         [](NavFile &f) { f.put8(NavFile::at(f.firstPlayItem(), bdmv::playItem::clipName), '.'); },
         "refused BDMV/PLAYLIST/00001.mpls: clip name is not five digits"},
        {"angles-past-the-play-item", kPlaylist,
         [](NavFile &f) {
             // 200 angles of sound clip names, running past the item.
             size_t item = f.firstPlayItem();
             // The item's length counts the bytes behind the length field, so the item ends at
             // that field's end plus the length.
             size_t end = item + bdmv::end(bdmv::playItem::length) + f.get(item, bdmv::playItem::length);
             size_t angles = item + bdmv::playItem::kSize;
             // With this flag set, the bytes right behind the item's fixed part, where the STN
             // table stood, are read as the angles' header.
             f.setBits(item, bdmv::playItem::multiAngle, 1);
             // The count includes the play item's own clip, so 200 claims 199 further records.
             f.set(angles, bdmv::angles::count, 200);
             // The text fills nine bytes and the language sets the rest of the array to zero,
             // which supplies the STC id.
             const char angle[bdmv::angle::kSize + 1] = "00001M2TS"; // clip name, codec, STC id 0
             // Records start with the second angle, as the first one is the play item itself.
             size_t second = angles + bdmv::angles::kSize;
             // Every record inside the item gets a well-formed clip name, so the check cannot stop
             // at a bad name before it meets the item's end. Writing stops there, which leaves
             // whatever follows the item unchanged. The index modulo the record size starts the
             // pattern afresh for each angle.
             for (size_t at = second; at < end; ++at) {
                 f.put8(at, static_cast<uint8_t>(angle[(at - second) % bdmv::angle::kSize]));
             }
         },
         "refused BDMV/PLAYLIST/00001.mpls: angles beyond their play item"},
        {"stn-longer-than-its-play-item", kPlaylist, [](NavFile &f) { f.set(f.firstStn(), bdmv::stn::length, 0xFFF0); },
         "refused BDMV/PLAYLIST/00001.mpls: STN table beyond its play item"},
        {"stn-counts-more-streams-than-it-holds", kPlaylist,
         [](NavFile &f) { f.set(f.firstStn(), bdmv::stn::audioCount, 200); },
         "refused BDMV/PLAYLIST/00001.mpls: stream entry beyond its STN table"},
        {"stream-entry-longer-than-the-stn", kPlaylist,
         [](NavFile &f) { f.set(f.firstStn() + bdmv::stn::kSize, bdmv::streamPart::length, 0xF0); },
         "refused BDMV/PLAYLIST/00001.mpls: stream entry beyond its STN table"},
        {"sub-path-count-past-the-list", kPlaylist,
         [](NavFile &f) { f.set(f.playList(), bdmv::playList::subPathCount, 3); },
         "refused BDMV/PLAYLIST/00001.mpls: sub-path beyond the play list"},
        {"play-list-length-past-the-end", kPlaylist,
         [](NavFile &f) { f.set(f.playList(), bdmv::playList::length, 0x7FFFFFF0); },
         "refused BDMV/PLAYLIST/00001.mpls: play list outside the file"},
        {"playlist-cut-short", kPlaylist,
         [](NavFile &f) { f.bytes().resize(f.playList() + bdmv::playList::length.bytes / 2); }, // in its length
         "refused BDMV/PLAYLIST/00001.mpls: play list outside the file"},
        {"playlist-main-copy-broken-backup-sound", kPlaylist,
         [](NavFile &f) { f.set(f.mark(0), bdmv::mark::playItem, 0xFFFF); },
         "refused BDMV/PLAYLIST/00001.mpls: mark refers to a play item that does not exist", Playlist1::Plays, true},
        // Clip information: libbluray selects the playlist and the first seek
        // into the clip crashes, or its title information indexes past a table.
        // Cut or garbled inside the clip section's fixed part.
        {"clip-info-cut-short", kClipInfo, [](NavFile &f) { f.bytes().resize(NavFile::clip() + 40); },
         "refused BDMV/CLIPINF/00001.clpi: clip section outside the file"},
        {"clip-info-body-garbled", kClipInfo,
         [](NavFile &f) {
             // Starts behind the file header, so the file still passes as clip information and the
             // fault is found in the clip section. Four garbled bytes read as a length give
             // 0xA5A5A5A5, far beyond the file. The second condition ends the loop at the end of a
             // shorter file, where put8 would throw.
             for (size_t at = NavFile::clip(); at < NavFile::clip() + 400 && at < f.bytes().size(); ++at) {
                 f.put8(at, 0xA5);
             }
         },
         "refused BDMV/CLIPINF/00001.clpi: clip section outside the file"},
        {"coarse-entry-past-the-fine-ones", kClipInfo,
         [](NavFile &f) { f.setBits(f.firstCoarseEntry(), bdmv::coarseEntry::fineRef, 0x3FFFF); },
         "refused BDMV/CLIPINF/00001.clpi: coarse entry point refers outside its fine entries"},
        {"coarse-entries-out-of-order", kClipInfo,
         [](NavFile &f) {
             size_t coarse = f.firstCoarseEntry();
             // The second coarse entry now refers to fine entry 0 and the first to 5, so the
             // references run backwards. Both numbers are small: the row tests their order, while
             // the row before it tests a reference too large for the table.
             f.setBits(coarse + bdmv::coarseEntry::kSize, bdmv::coarseEntry::fineRef, 0);
             f.setBits(coarse, bdmv::coarseEntry::fineRef, 5);
         },
         "refused BDMV/CLIPINF/00001.clpi: coarse entry point refers outside its fine entries"},
        {"fine-entries-past-the-end", kClipInfo,
         [](NavFile &f) { f.setBits(f.firstMapStream(), bdmv::mapStream::fineCount, 0x3FFFF); },
         "refused BDMV/CLIPINF/00001.clpi: entry points outside the file"},
        {"entry-points-beyond-the-clips-packets", kClipInfo,
         [](NavFile &f) { f.set(NavFile::clip(), bdmv::clip::sourcePackets, 10); },
         "refused BDMV/CLIPINF/00001.clpi: entry points out of order or beyond the clip"},
        {"entry-points-out-of-order", kClipInfo,
         [](NavFile &f) {
             // Swaps the second and third fine entries whole and leaves the first in place. The
             // two ranges touch but do not overlap, as NavFile::swap needs.
             size_t second = f.fineEntries() + bdmv::fineEntry::kSize;
             f.swap(second, second + bdmv::fineEntry::kSize, bdmv::fineEntry::kSize);
         },
         "refused BDMV/CLIPINF/00001.clpi: entry points out of order or beyond the clip"},
        {"entry-point-map-address-past-the-end", kClipInfo,
         [](NavFile &f) { f.set(f.firstMapStream(), bdmv::mapStream::mapAddress, 0x00FFFFFF); },
         "refused BDMV/CLIPINF/00001.clpi: entry-point map outside the file"},
        {"entry-point-streams-past-the-end", kClipInfo,
         [](NavFile &f) { f.set(f.entryPointMap(), bdmv::entryPointMap::streamCount, 255); },
         "refused BDMV/CLIPINF/00001.clpi: entry-point map table outside the file"},
        {"no-entry-point-map", kClipInfo, [](NavFile &f) { f.set(f.cpi(), bdmv::cpi::length, 0); },
         "refused BDMV/PLAYLIST/00001.mpls: a clip has no entry-point map"},
        {"stc-sequences-past-the-end", kClipInfo,
         [](NavFile &f) { f.set(f.firstAtcSequence(), bdmv::atcSequence::stcCount, 255); },
         "refused BDMV/CLIPINF/00001.clpi: STC sequences outside the file"},
        {"stc-offset-above-the-play-items-id", kClipInfo,
         [](NavFile &f) { f.set(f.firstAtcSequence(), bdmv::atcSequence::stcIdOffset, 3); },
         "refused BDMV/PLAYLIST/00001.mpls: a play item names an STC sequence outside its clip's table"},
        {"programme-section-past-the-end", kClipInfo,
         [](NavFile &f) { f.set(f.programmes(), bdmv::programmes::length, 0x7FFFFFF0); },
         "refused BDMV/CLIPINF/00001.clpi: programme section outside the file"},
        {"sequence-section-past-the-end", kClipInfo,
         [](NavFile &f) { f.set(f.sequences(), bdmv::sequences::length, 0x7FFFFFF0); },
         "refused BDMV/CLIPINF/00001.clpi: sequence section outside the file"},
        {"not-clip-information", kClipInfo, [](NavFile &f) { f.put8(NavFile::at(0, bdmv::header::type), 'X'); },
         "refused BDMV/CLIPINF/00001.clpi: not clip information"},
        {"clip-info-main-copy-broken-backup-sound", kClipInfo,
         [](NavFile &f) { f.bytes().resize(NavFile::clip() + 40); },
         "refused BDMV/CLIPINF/00001.clpi: clip section outside the file", Playlist1::Plays, true},
        // The index: libbluray plays a disc without one (no menus), so its
        // refusal leaves the titles playable.
        {"index-section-past-the-end", kIndex, [](NavFile &f) { f.set(f.index(), bdmv::index::length, 0x7FFFFFF0); },
         "refused BDMV/index.bdmv: index section outside the file", Playlist1::Plays},
        {"index-titles-past-the-end", kIndex, [](NavFile &f) { f.set(f.titles(), bdmv::titles::count, 0xFFFF); },
         "refused BDMV/BACKUP/index.bdmv: title entries outside the file", Playlist1::Plays},
        {"index-main-copy-broken-backup-sound", kIndex,
         [](NavFile &f) { f.set(f.index(), bdmv::index::length, 0x7FFFFFF0); },
         "refused BDMV/index.bdmv: index section outside the file", Playlist1::Plays, true},
    };
    return rows;
}

// The disc must have been written with BACKUP copies, even for a row that damages the main file
// alone: such a row expects playlist 1 to play from the sound copy.
void applyRow(const HostileRow &row, const fs::path &dir)
{
    std::vector<fs::path> files = withBackup(dir, row.file);
    // withBackup returns one path when the copy is absent. Stopping here keeps a wrongly made disc
    // from being taken for a result of the row.
    if (files.size() != 2) {
        throw std::runtime_error(std::string("no BACKUP copy of ") + row.file);
    }
    // Index 0 is the main file, so a limit of 1 leaves the BACKUP copy as it was.
    for (size_t i = 0; i < (row.mainOnly ? 1u : files.size()); ++i) {
        // Each copy is loaded on its own, because the edit finds its places through the addresses
        // stored in that file's bytes.
        NavFile file(files[i]);
        row.edit(file);
        // The edit changes bytes in memory only; nothing reaches the disc before this call.
        file.save();
    }
}

// The last value of each row says whether playlist 1 depends on the file. Index and movie object
// are marked false, so the title must still open without them. Playlist, clip information and clip
// are marked true; these are the files of title 1, and playlist 2 has its own.
std::span<const StandIn> standIns()
{
    static const StandIn stands[] = {
        {"fifo-index", Stand::Fifo, kIndex, false},
        {"fifo-movie-object", Stand::Fifo, "BDMV/MovieObject.bdmv", false},
        {"fifo-playlist", Stand::Fifo, kPlaylist, true},
        {"fifo-clip-info", Stand::Fifo, kClipInfo, true},
        {"fifo-clip", Stand::Fifo, "BDMV/STREAM/00001.m2ts", true},
        {"loop-index", Stand::SymlinkLoop, kIndex, false},
        {"loop-playlist", Stand::SymlinkLoop, kPlaylist, true},
        {"loop-clip-info", Stand::SymlinkLoop, kClipInfo, true},
        {"loop-clip", Stand::SymlinkLoop, "BDMV/STREAM/00001.m2ts", true},
        {"folder-index", Stand::Folder, kIndex, false},
        {"folder-playlist", Stand::Folder, kPlaylist, true},
        {"folder-clip-info", Stand::Folder, kClipInfo, true},
        {"folder-clip", Stand::Folder, "BDMV/STREAM/00001.m2ts", true},
        {"device-index", Stand::Device, kIndex, false},
        {"device-movie-object", Stand::Device, "BDMV/MovieObject.bdmv", false},
        {"device-playlist", Stand::Device, kPlaylist, true},
        {"device-clip-info", Stand::Device, kClipInfo, true},
        {"device-clip", Stand::Device, "BDMV/STREAM/00001.m2ts", true},
    };
    return stands;
}

// The folder that holds file must exist. The name stays the same and only the kind of thing behind
// it changes, so a reader finds out when it examines or opens the path.
void standIn(const fs::path &file, Stand stand)
{
    // The name has to be free first: mkfifo, create_symlink and create_directory do not replace a
    // regular file. A file that is already absent is no error here.
    fs::remove(file);
    switch (stand) {
    case Stand::Fifo:
        // Opening a FIFO for reading normally blocks until something opens it for writing, and
        // nothing does here. A reader that opens before checking the file's type would hang.
        if (mkfifo(file.c_str(), 0644) != 0) {
            throw std::runtime_error("cannot make a FIFO at " + file.string());
        }
        break;
    case Stand::SymlinkLoop:
        // For index.bdmv this makes index.bdmv point to index.bdmv.loop, and the next line points
        // that one back. Both targets are bare names, which resolve in the folder of the links, so
        // the loop holds wherever the disc folder lies. Following it ends in an error and never
        // reaches a file.
        fs::create_symlink(file.filename().string() + ".loop", file);
        fs::create_symlink(file.filename(), file.string() + ".loop");
        break;
    case Stand::Folder:
        // A folder can be opened read-only on Linux, but reading from it fails, so a successful
        // open alone does not prove that there is a file.
        fs::create_directory(file);
        break;
    case Stand::Device:
        // Reading /dev/zero never reaches an end, so a loop that reads to the end of the file
        // would not finish. A link is enough because opening follows it, and it needs no special
        // rights, as making a device node would.
        fs::create_symlink("/dev/zero", file);
        break;
    }
}

// GoogleTest finds this function through the argument's namespace, so it must stay in guard_test
// beside HostileRow. Without it a failed case would show the row's raw bytes instead of its name.
void PrintTo(const HostileRow &row, std::ostream *os)
{
    *os << row.name;
}

// Found in the same way for StandIn, so a failed case is reported by the name of its row.
void PrintTo(const StandIn &s, std::ostream *os)
{
    *os << s.name;
}

} // namespace guard_test
