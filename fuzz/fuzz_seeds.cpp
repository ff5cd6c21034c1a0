// SPDX-License-Identifier: LGPL-2.1-or-later
// Writes the seed corpora of the fuzz targets from the generator's presets:
//   fuzz_seeds DIR   ->  DIR/<target>/<seed files>
// locator: the locator forms of the presets' playlists; text: subtitle
// lines; reader: stretches of the presets' clips (undamaged and damaged)
// behind a seek header; catalogue: the presets' programme and stream lists;
// disc: a few edits of the basic disc's files.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz_disc.h"
#include "mkdisc.h"

namespace fs = std::filesystem;

namespace {

// Creates the target's folder on first use, and replaces a file of the same name, so a second run
// refreshes the seeds in place.
void write(const fs::path &dir, const std::string &name, const std::vector<uint8_t> &bytes)
{
    fs::create_directories(dir);
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> text(const std::string &s)
{
    return {s.begin(), s.end()};
}

std::vector<uint8_t> readFile(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Appends the low `bytes` bytes of v, lowest first, the order in which fuzz::Input's u16 and u32
// put them together: le(b, 0x1011, 2) appends 0x11, 0x10.
void le(std::vector<uint8_t> &out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void locatorSeeds(const fs::path &out, const mkdisc::Truth &titles)
{
    int n = 0;
    // Fixed forms first: an empty query, no query, an empty path, then a second '?' with a padded,
    // signed number and trailing text. Names come from a running count, so a seed inserted here
    // renames those after it.
    write(out, "seed" + std::to_string(n++), text("bluray:/mnt/bd?"));
    write(out, "seed" + std::to_string(n++), text("bluray:/mnt/bd"));
    write(out, "seed" + std::to_string(n++), text("bluray:?playlist=1"));
    write(out, "seed" + std::to_string(n++), text("bluray:/a?b?angle=2&playlist=  -3x"));
    for (const auto &p : titles.playlists) {
        write(out, "seed" + std::to_string(n++), text("bluray:/mnt/disc?playlist=" + std::to_string(p.number)));
    }
}

void textSeeds(const fs::path &out)
{
    struct Seed {
        uint8_t mode;
        std::string start, end, line;
    };
    const Seed seeds[] = {
        {0, "<font", "</font>", "<font color=red>Hello</font>"},
        {0, "<b", "</b>", "<b>x</b> and <b>y</b>"},
        {0, "<i", "</i>", "<i Hello</i>"},
        {1, "{", "}", "a{b}c{d\ne}f{g}"},
        {1, "<", ">", "<<a>b>"},
        {3, "{", "}", "a{b}"},
    };
    int n = 0;
    for (const Seed &s : seeds) {
        // A three-byte header, then the start, end and line texts without terminators. The start's
        // length is stored less one, so a start must not be empty: "<font" with "</font>" gives 4
        // and 7, "{" with "}" gives 0 and 1.
        std::vector<uint8_t> b{s.mode, static_cast<uint8_t>(s.start.size() - 1), static_cast<uint8_t>(s.end.size())};
        b.insert(b.end(), s.start.begin(), s.start.end());
        b.insert(b.end(), s.end.begin(), s.end.end());
        b.insert(b.end(), s.line.begin(), s.line.end());
        write(out, "seed" + std::to_string(n++), b);
    }
}

// A seek on PID, the time seek landing at `landing`, then the clip's bytes.
std::vector<uint8_t> readerSeed(uint16_t pid, uint32_t landing, const std::vector<uint8_t> &clip, size_t from,
                                size_t count)
{
    std::vector<uint8_t> b;
    le(b, pid, 2);
    b.push_back(0x10); // one second, no failures
    le(b, landing, 4);
    // `from` is clamped first so that the subtraction on the next line cannot wrap; a start past
    // the clip's end leaves the header alone.
    from = std::min(from, clip.size());
    count = std::min(count, clip.size() - from);
    b.insert(b.end(), clip.begin() + static_cast<long>(from), clip.begin() + static_cast<long>(from + count));
    return b;
}

void readerSeeds(const fs::path &out, const fs::path &basic, const fs::path &damaged, const mkdisc::Truth &damagedTruth)
{
    auto clip = readFile(basic / "BDMV/STREAM/00001.m2ts");
    write(out, "basic-start", readerSeed(0x1011, 0, clip, 0, 48 * 1024));
    write(out, "basic-audio", readerSeed(0x1100, bdmv::kAlignedUnitSize, clip, 0, 48 * 1024));
    // This landing is 19300, 100 bytes into source packet 100, so it falls on neither a packet nor
    // an aligned unit boundary.
    write(out, "basic-mid", readerSeed(0x1011, 100 * bdmv::kSourcePacketSize + 100, clip, clip.size() / 2, 48 * 1024));
    auto broken = readFile(damaged / "BDMV/STREAM/00001.m2ts");
    // Around the first broken sync byte and the first junk of the damaged clip.
    const auto &damage = damagedTruth.clip(1).damage;
    if (!damage.badSyncPackets.empty()) {
        // The stretch begins 8192 bytes ahead of the damage, or at the clip's start when there is
        // less, which leaves intact data before it. As 8192 is no multiple of 192, a shifted start
        // lies 64 bytes into a 192-byte step, not on one.
        size_t at = static_cast<size_t>(damage.badSyncPackets.front()) * bdmv::kSourcePacketSize;
        write(out, "damaged-sync", readerSeed(0x1011, 0, broken, at > 8192 ? at - 8192 : 0, 32 * 1024));
    }
    if (!damage.junk.empty()) {
        size_t at = static_cast<size_t>(damage.junk.front().fileOffset);
        write(out, "damaged-junk", readerSeed(0x1011, 0, broken, at > 8192 ? at - 8192 : 0, 32 * 1024));
    }
}

void catalogueSeeds(const fs::path &out, const std::vector<std::pair<std::string, mkdisc::Truth>> &discs)
{
    for (const auto &[name, truth] : discs) {
        const auto &programmes = truth.clips.front().programmes;
        // The control byte 0 means that no bridge call fails and no list is NULL.
        std::vector<uint8_t> b{static_cast<uint8_t>(programmes.size()), 0};
        for (const auto &p : programmes) {
            // The count is a single byte, so it is capped at 255, and the loop below stops at the
            // same bound: a count that differed from the records written would shift everything
            // after it.
            b.push_back(static_cast<uint8_t>(std::min<size_t>(p.streams.size(), 255)));
            for (size_t i = 0; i < p.streams.size() && i < 255; ++i) {
                const auto &s = p.streams[i];
                // Each record is 2 + 6 + 4 = 12 bytes. catalogue_fuzz copies them straight over a
                // BLURAY_STREAM_INFO_S, so the order and widths here must stay those of that
                // struct.
                le(b, s.pid, 2);
                b.insert(b.end(), {s.codingType, s.format, s.rate, s.aspect, s.ocFlag, s.charCode});
                for (size_t c = 0; c < 4; ++c) {
                    b.push_back(c < s.lang.size() ? static_cast<uint8_t>(s.lang[c]) : 0);
                }
            }
        }
        write(out, name, b);
    }
}

// Reads a big-endian number, as the disc's files store them. Each index goes through at(), so a
// file that is too short, or could not be read and came back empty, throws std::out_of_range
// instead of giving a wrong offset.
uint32_t be32At(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t{b.at(at)} << 24 | uint32_t{b.at(at + 1)} << 16 | uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

std::vector<uint8_t> fileBytes(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void discSeeds(const fs::path &out, const fs::path &work)
{
    // Offsets inside the disc that disc_fuzz damages.
    fs::path disc = work / "disc_fuzz";
    mkdisc::writeDisc(fuzz::discOfRealSize(), disc);
    std::vector<uint8_t> mpls = fileBytes(disc / "BDMV/PLAYLIST/00001.mpls");
    std::vector<uint8_t> clpi = fileBytes(disc / "BDMV/CLIPINF/00001.clpi");
    // The header holds the mark table's address at byte 12. The table starts with a 4-byte length
    // and a 2-byte count, and a mark's play item reference follows its first two bytes.
    uint32_t firstMarkRef = be32At(mpls, 12) + 6 + 2;
    uint32_t mapPosition = be32At(clpi, 16) + 6;
    // The map's first stream entry starts after 2 bytes and holds its table's address, relative to
    // the map, 8 bytes in. That table opens with a 4-byte address of its fine entries; the coarse
    // ones follow.
    uint32_t firstCoarse = mapPosition + be32At(clpi, mapPosition + 2 + 8) + 4;

    // One edit as disc_fuzz's readEdits takes it. `file` is an index into its kFiles, so that
    // order must hold. For kinds 0 and 1 `length` must equal the number of bytes given, or the
    // next edit is read from the wrong place; kinds 2 and 3 take no bytes.
    auto edit = [](uint8_t file, uint8_t kind, uint8_t length, uint32_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b{file, kind, length};
        le(b, offset, 4);
        b.insert(b.end(), bytes.begin(), bytes.end());
        return b;
    };
    // Bit 0 of `form` asks for playlist 1, the bits above choose the disc: 1 is the folder, 3 the
    // encrypted folder and 5 the image, each with playlist 1; 0, 2 and 4 are the same with the
    // longest title.
    auto seed = [](uint8_t form, uint8_t seconds, std::vector<std::vector<uint8_t>> edits) {
        std::vector<uint8_t> b{form, seconds};
        for (auto &e : edits) {
            b.insert(b.end(), e.begin(), e.end());
        }
        return b;
    };
    write(out, "untouched", seed(1, 30, {}));
    write(out, "mpls-flip", seed(0, 60, {edit(2, 0, 4, 60, {0xFF, 0x00, 0xFF, 0x00})}));
    write(out, "clpi-flip", seed(1, 90, {edit(3, 0, 4, 200, {0x01, 0x80, 0x40, 0x20})}));
    // Offset 96004 is the sync byte of packet 500, past its 4-byte header.
    write(out, "m2ts-sync", seed(1, 120, {edit(4, 1, 1, bdmv::kSourcePacketSize * 500 + 4, {0x00})}));
    write(out, "m2ts-truncated", seed(1, 150, {edit(4, 2, 0, 1000000, {})}));
    write(out, "clpi-missing", seed(0, 10, {edit(3, 3, 0, 0, {})}));
    // The two crashes of libbluray that a plug-in without its file layer let
    // through: a mark past the play items, clip information cut short, and
    // a coarse entry point past the fine ones.
    write(out, "mark-ref-ffff", seed(1, 30, {edit(2, 1, 2, firstMarkRef, {0xFF, 0xFF})}));
    // Marks are 14 bytes apart, so this is the sixth. The playlist's three items are numbered 0 to
    // 2, which makes 3 the first reference out of range.
    write(out, "mark-ref-next", seed(0, 30, {edit(2, 1, 2, firstMarkRef + 14 * 5, {0x00, 0x03})}));
    write(out, "clpi-cut-80", seed(1, 60, {edit(3, 2, 0, 80, {})}));
    // The reference to the fine entries is the top 18 bits of a coarse entry; the mask FF FF C0
    // flips exactly those and leaves the time bits after them alone.
    write(out, "coarse-ref-past", seed(1, 90, {edit(3, 0, 3, firstCoarse, {0xFF, 0xFF, 0xC0})}));
    write(out, "second-playlist", seed(0, 40, {edit(5, 0, 2, 60, {0x0F, 0xF0}), edit(6, 2, 0, 300, {})}));
    // The encrypted folder (form bits 1-2: 1) and the image (2): the
    // plug-in's inner handle, its files looked at first.
    write(out, "encrypted", seed(3, 30, {}));
    // The AACS files are 64 filler bytes in disc_fuzz, so this leaves a quarter of the unit key
    // file.
    write(out, "encrypted-unit-keys-cut", seed(3, 30, {edit(7, 2, 0, 16, {})}));
    write(out, "encrypted-index-flip", seed(2, 30, {edit(0, 0, 4, 8, {0xFF, 0x00, 0xFF, 0x00})}));
    // Flipping 0x20 changes the case of two letters: "<?xml" becomes "<?XMl".
    write(out, "encrypted-xml-flip", seed(3, 30, {edit(9, 0, 2, 2, {0x20, 0x20})}));
    write(out, "image", seed(5, 30, {}));
    write(out, "image-mpls-flip", seed(5, 60, {edit(2, 0, 4, 60, {0xFF, 0x00, 0xFF, 0x00})}));
    // Sector 16 of 2048 bytes holds the first ISO 9660 volume descriptor, whose identifier "CD001"
    // starts at its byte 1; four of its five characters are flipped.
    write(out, "image-head-flip", seed(4, 30, {edit(10, 0, 4, 16 * 2048 + 1, {0xFF, 0xFF, 0xFF, 0xFF})}));
    write(out, "image-mark-ref-ffff", seed(5, 30, {edit(2, 1, 2, firstMarkRef, {0xFF, 0xFF})}));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds DIR\n";
        return 2;
    }
    fs::path out = argv[1];
    fs::path work = out / "discs";
    std::vector<std::pair<std::string, mkdisc::Truth>> truths;
    // The calls below pick presets by their position in this list (1 is "titles", 4 is "damaged"),
    // so a new one belongs at the end.
    for (const char *preset : {"basic", "titles", "catalogue", "manystreams", "damaged"}) {
        truths.emplace_back(preset, mkdisc::writePreset(preset, work / preset));
    }
    locatorSeeds(out / "locator_fuzz", truths[1].second);
    textSeeds(out / "text_fuzz");
    readerSeeds(out / "reader_fuzz", work / "basic", work / "damaged", truths[4].second);
    catalogueSeeds(out / "catalogue_fuzz", {truths[0], truths[2], truths[3]});
    discSeeds(out / "disc_fuzz", work);
    // The discs go last, since the reader and disc seeds are cut from their files; what stays in
    // DIR is the corpora.
    fs::remove_all(work);
    return 0;
}
