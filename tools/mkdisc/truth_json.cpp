// SPDX-License-Identifier: LGPL-2.1-or-later
#include <fstream>
#include <stdexcept>
#include <string>

#include "mkdisc.h"

namespace mkdisc {

// Turns the truth structures into JSON and back, and looks up playlists and clips by number. Each
// macro generates both conversions with the member names as keys, so renaming a member changes the
// file format, and reading throws if a listed key is absent. Inner types stand above those that
// hold them, so their conversions are declared before use. Loading runs from the file through the
// parser to the format check and then the two lists.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(EntryPointTruth, packet, pts, time, titleTime, offset)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(PesStartTruth, packet, offset, pts, mark)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(PidTruth, pid, starts)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ItemTruth, clip, connection, inTime, outTime, startPacket, endPacket, titleOffset,
                                   titleTime, wholeClip, entryPoints, pes)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ChapterTruth, time, offset)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(PlaylistTruth, number, duration, size, duplicateOf, chapters, items)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(StreamAttributes, pid, codingType, format, rate, aspect, ocFlag, charCode, lang)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ProgrammeTruth, pmtPid, spnStart, streams)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(JunkTruth, packet, bytes, fileOffset, keepUnitAlignment)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(DamageTruth, badSyncPackets, junk, truncatedTo)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ClipTruth, number, m2ts, packets, fileSize, firstPts, endPts, packetsPerSecond,
                                   videoPid, programmes, damage)

const PlaylistTruth &Truth::playlist(uint32_t number) const
{
    // Numbers are matched, not positions; the reference points into this Truth and dies with it or
    // when the list is reallocated.
    for (const auto &p : playlists) {
        if (p.number == number) {
            return p;
        }
    }
    throw std::out_of_range("no playlist " + std::to_string(number) + " in the truth");
}

const ClipTruth &Truth::clip(uint32_t number) const
{
    for (const auto &c : clips) {
        if (c.number == number) {
            return c;
        }
    }
    throw std::out_of_range("no clip " + std::to_string(number) + " in the truth");
}

nlohmann::json truthToJson(const Truth &truth)
{
    return nlohmann::json{
        {"format", "mkdisc-truth"}, {"version", 1}, {"playlists", truth.playlists}, {"clips", truth.clips}};
}

Truth truthFromJson(const nlohmann::json &json)
{
    if (json.value("format", "") != "mkdisc-truth") {
        throw std::runtime_error("not an mkdisc truth file");
    }
    Truth truth;
    // at() throws when a list is absent, so a Truth is returned only once both have been read.
    json.at("playlists").get_to(truth.playlists);
    json.at("clips").get_to(truth.clips);
    return truth;
}

Truth loadTruth(const std::filesystem::path &file)
{
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    // Malformed JSON throws nlohmann's own parse error, which does not name the file.
    return truthFromJson(nlohmann::json::parse(in));
}

} // namespace mkdisc
