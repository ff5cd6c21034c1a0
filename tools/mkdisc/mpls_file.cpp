// SPDX-License-Identifier: LGPL-2.1-or-later
#include <cstdio>
#include <stdexcept>

#include "bdmv_files.h"
#include "bdmv_layout.h"
#include "byte_writer.h"
#include "stream_kind.h"

namespace mkdisc {
namespace {

// Serialises a playlist into the bytes of an MPLS file through a single ByteWriter. playlistFile
// writes the header with empty address slots, then the play list and the marks, and patches a
// section's start into its slot just before writing it. playItem writes the fixed part of an item
// and appends the STN table, for which stnLists sorts the clip's streams by kind. C++ scopes
// decide which bytes each LengthScope covers, so the braces and the order of the writes are part
// of the format.
struct StnLists {
    std::vector<StreamAttributes> video, audio, pg, ig, secondaryAudio;
};

// Every stream of the clip, in the STN table list its kind belongs to.
StnLists stnLists(const ClipContent &clip)
{
    // Order within a list is programme order, then stream order inside the programme. A stream of
    // kind other reaches no list, so the table leaves it out.
    StnLists l;
    for (const auto &prog : clip.programmes) {
        for (const auto &s : prog.streams) {
            switch (streamKind(s.codingType)) {
            case StreamKind::video:
                l.video.push_back(s);
                break;
            case StreamKind::audio:
                l.audio.push_back(s);
                break;
            case StreamKind::secondaryAudio:
                l.secondaryAudio.push_back(s);
                break;
            case StreamKind::presentationGraphics:
            // Text subtitles share the PG list and its count; stnStream tells the two apart again
            // by coding type.
            case StreamKind::textSubtitle:
                l.pg.push_back(s);
                break;
            case StreamKind::interactiveGraphics:
                l.ig.push_back(s);
                break;
            case StreamKind::other:
                break;
            }
        }
    }
    return l;
}

void stnStream(ByteWriter &w, const StreamAttributes &s)
{
    {
        // The inner block closes this entry before the attributes open theirs, so the two one-byte
        // lengths stand side by side and are not nested.
        LengthScope entry(w, 1);
        w.u8(1); // stream of the play item's own clip
        w.u16(s.pid);
        w.zeros(6);
    }
    LengthScope attributes(w, 1);
    w.u8(s.codingType);
    // Each branch asks for four bytes after the coding type, so the attributes are five bytes long
    // whatever the kind.
    switch (streamKind(s.codingType)) {
    case StreamKind::video:
        w.bits(s.format, 4);
        w.bits(s.rate, 4);
        w.zeros(3);
        break;
    case StreamKind::audio:
    case StreamKind::secondaryAudio:
        w.bits(s.format, 4);
        w.bits(s.rate, 4);
        w.text(s.lang, 3);
        break;
    case StreamKind::textSubtitle:
        w.u8(s.charCode);
        w.text(s.lang, 3);
        break;
    // Reached by PG and IG streams, since stnLists drops the kind other.
    default:
        w.text(s.lang, 3);
        w.u8(0);
        break;
    }
}

void stn(ByteWriter &w, const ClipContent &clip)
{
    const StnLists l = stnLists(clip);
    for (const auto *list : {&l.video, &l.audio, &l.pg, &l.ig, &l.secondaryAudio}) {
        // Each count below is a single byte, so the lists are checked before any byte of the table
        // is written.
        if (list->size() > 255) {
            throw std::runtime_error("STN list over 255 streams");
        }
    }
    // Taken before the length field, so the size check counts that field too: 2 + 2 + 8 + 4 = 16
    // bytes.
    const size_t start = w.size();
    LengthScope length(w, 2);
    w.u16(0);
    w.u8(static_cast<uint32_t>(l.video.size()));
    w.u8(static_cast<uint32_t>(l.audio.size()));
    w.u8(static_cast<uint32_t>(l.pg.size()));
    w.u8(static_cast<uint32_t>(l.ig.size()));
    w.u8(static_cast<uint32_t>(l.secondaryAudio.size()));
    w.u8(0); // secondary video
    w.u8(0); // picture-in-picture PG
    w.u8(0); // Dolby Vision
    w.zeros(4);
    expectWritten(w, start, bdmv::stn::kSize, "an STN table");
    // Entries follow in the order of the counts above, which are what tells a reader where one
    // list ends and the next begins.
    for (const auto *list : {&l.video, &l.audio, &l.pg, &l.ig}) {
        for (const auto &s : *list) {
            stnStream(w, s);
        }
    }
    // Apart from the other lists because two more bytes follow each entry, outside both lengths
    // that stnStream writes.
    for (const auto &s : l.secondaryAudio) {
        stnStream(w, s);
        w.u8(0); // no primary audio references
        w.u8(0);
    }
}

void playItem(ByteWriter &w, const MplsItem &item)
{
    const size_t start = w.size();
    // Open until the function returns, so the item's length also covers the STN table.
    LengthScope length(w, 2);
    char name[8];
    // Clip 1 becomes "00001".
    std::snprintf(name, sizeof name, "%05u", static_cast<unsigned>(item.clip->number));
    w.text(name, 5);
    w.text("M2TS", 4);
    w.bits(0, 11);
    w.bits(0, 1); // single angle
    w.bits(item.connection, 4);
    w.u8(0); // STC id
    // From 90 kHz to the file's 45 kHz: one second, 90000, is stored as 45000. layOutItem makes
    // both times even, so halving loses nothing.
    w.u32(static_cast<uint32_t>(item.inTime / 2));
    w.u32(static_cast<uint32_t>(item.outTime / 2));
    w.zeros(8); // user operation mask
    w.u8(0);    // random access allowed
    w.u8(0);    // no still
    w.u16(0);
    // Checked before the STN table, whose length varies with the clip.
    expectWritten(w, start, bdmv::playItem::kSize, "a play item");
    stn(w, *item.clip);
}

} // namespace

// The items point to their clips, which must stay alive during the call.
std::vector<uint8_t> playlistFile(const std::vector<MplsItem> &items, const std::vector<MplsMark> &marks)
{
    ByteWriter w;
    w.text("MPLS0200", 8);
    const size_t addresses = w.size();
    expectWritten(w, 0, bdmv::playlistFile::playListAddress.at, "the playlist's header");
    // Room for three four-byte addresses. The first two are patched below; the third stays zero.
    w.zeros(12);
    w.zeros(20);
    {
        LengthScope appInfo(w, 4);
        w.u8(0);
        w.u8(1); // sequential playback
        w.u16(0);
        w.zeros(8); // user operation mask
        w.u16(0);
    }
    // The application info must be complete by now: 40 bytes of header plus its 18 put the play
    // list at 58.
    w.patchU32(addresses, static_cast<uint32_t>(w.size()));
    {
        const size_t start = w.size();
        LengthScope playlist(w, 4);
        w.u16(0);
        w.u16(static_cast<uint32_t>(items.size()));
        w.u16(0); // no sub-paths
        expectWritten(w, start, bdmv::playList::kSize, "the play list");
        for (const auto &item : items) {
            playItem(w, item);
        }
    }
    w.patchU32(addresses + 4, static_cast<uint32_t>(w.size()));
    {
        const size_t start = w.size();
        LengthScope markList(w, 4);
        w.u16(static_cast<uint32_t>(marks.size()));
        expectWritten(w, start, bdmv::marks::kSize, "the marks");
        for (const auto &m : marks) {
            const size_t mark = w.size();
            w.u8(0);
            w.u8(1); // entry mark: a chapter
            w.u16(m.item);
            w.u32(static_cast<uint32_t>(m.clipTime / 2));
            w.u16(m.pid);
            w.u32(0); // duration: up to the next mark
            expectWritten(w, mark, bdmv::mark::kSize, "a mark");
        }
    }
    return w.bytes();
}

} // namespace mkdisc
