// SPDX-License-Identifier: LGPL-2.1-or-later
#include <stdexcept>

#include "bdmv_files.h"
#include "bdmv_layout.h"
#include "byte_writer.h"
#include "stream_kind.h"

namespace mkdisc {
namespace {

void clipInfo(ByteWriter &w, const ClipContent &clip)
{
    const size_t start = w.size();
    LengthScope length(w, 4);
    w.u16(0);
    w.u8(1);  // clip stream type: AV stream
    w.u8(1);  // application type: main TS of a movie
    w.u32(0); // no ATC delta
    w.u32(clip.packetsPerSecond * kPacketSize);
    w.u32(clip.packets);
    w.zeros(128);
    expectWritten(w, start, bdmv::clip::kSize, "the clip section");
    LengthScope typeInfo(w, 2);
    w.u8(0x80);
    w.text("HDMV", 4);
    w.zeros(25);
}

void sequenceInfo(ByteWriter &w, const ClipContent &clip)
{
    const size_t start = w.size();
    LengthScope length(w, 4);
    w.u8(0);
    w.u8(1); // one ATC sequence
    expectWritten(w, start, bdmv::sequences::kSize, "the sequence section");
    const size_t atc = w.size();
    w.u32(0); // starting at packet 0
    w.u8(1);  // one STC sequence
    w.u8(0);  // its id
    expectWritten(w, atc, bdmv::atcSequence::kSize, "an ATC sequence");
    const size_t stc = w.size();
    w.u16(kPcrPid);
    w.u32(0);
    w.u32(static_cast<uint32_t>(clip.startPts / 2));
    w.u32(static_cast<uint32_t>(clip.endPts / 2));
    expectWritten(w, stc, bdmv::stcSequence::kSize, "an STC sequence");
}

void streamAttributes(ByteWriter &w, const StreamAttributes &s)
{
    LengthScope length(w, 1);
    w.u8(s.codingType);
    switch (streamKind(s.codingType)) {
    case StreamKind::video:
        w.bits(s.format, 4);
        w.bits(s.rate, 4);
        w.bits(s.aspect, 4);
        w.bits(0, 2);
        w.bits(s.ocFlag, 1);
        w.bits(0, 17);
        break;
    case StreamKind::audio:
    case StreamKind::secondaryAudio:
        w.bits(s.format, 4);
        w.bits(s.rate, 4);
        w.text(s.lang, 3);
        break;
    case StreamKind::presentationGraphics:
    case StreamKind::interactiveGraphics:
        w.text(s.lang, 3);
        w.u8(0);
        break;
    case StreamKind::textSubtitle:
        w.u8(s.charCode);
        w.text(s.lang, 3);
        break;
    case StreamKind::other:
        w.zeros(4);
        break;
    }
    w.zeros(12); // ISRC
    w.zeros(4);
}

void programInfo(ByteWriter &w, const ClipContent &clip)
{
    LengthScope length(w, 4);
    w.u8(0);
    w.u8(static_cast<uint32_t>(clip.programmes.size()));
    for (const auto &prog : clip.programmes) {
        w.u32(prog.spnStart);
        w.u16(prog.pmtPid);
        if (prog.streams.size() > 255) {
            throw std::runtime_error("too many streams in a programme");
        }
        w.u8(static_cast<uint32_t>(prog.streams.size()));
        w.u8(0);
        for (const auto &s : prog.streams) {
            w.u16(s.pid);
            streamAttributes(w, s);
        }
    }
}

struct Coarse {
    uint32_t refFine, pts, spn;
};

// One coarse entry per run of entry points that share the PTS bits above
// the fine field and the packet bits above 17.
std::vector<Coarse> coarseEntries(const std::vector<EntryPoint> &eps)
{
    std::vector<Coarse> coarse;
    for (uint32_t i = 0; i < eps.size(); ++i) {
        const uint64_t pts45 = eps[i].pts / 2;
        const bool sameRun = !coarse.empty() && (eps[coarse.back().refFine].pts / 2) >> 19 == pts45 >> 19 &&
                             coarse.back().spn >> 17 == eps[i].packet >> 17;
        if (!sameRun) {
            coarse.push_back({i, static_cast<uint32_t>((pts45 >> 18) & 0x3FFF), eps[i].packet});
        }
    }
    return coarse;
}

void cpi(ByteWriter &w, const ClipContent &clip)
{
    const size_t start = w.size();
    LengthScope length(w, 4);
    w.bits(0, 12);
    w.bits(1, 4); // EP map
    expectWritten(w, start, bdmv::cpi::kSize, "the CPI");
    const size_t epMapStart = w.size();
    const auto coarse = coarseEntries(clip.entryPoints);
    w.u8(0);
    w.u8(1); // one stream: the video
    expectWritten(w, epMapStart, bdmv::entryPointMap::kSize, "the entry-point map");
    const size_t mapStream = w.size();
    w.u16(clip.videoPid);
    w.bits(0, 10);
    w.bits(1, 4); // EP stream type: video
    w.bits(coarse.size(), 16);
    w.bits(clip.entryPoints.size(), 18);
    const size_t streamMap = w.size() + 4;
    w.u32(static_cast<uint32_t>(streamMap - epMapStart));
    expectWritten(w, mapStream, bdmv::mapStream::kSize, "a map stream");
    w.u32(static_cast<uint32_t>(4 + 8 * coarse.size())); // fine table start
    for (const auto &c : coarse) {
        const size_t entry = w.size();
        w.bits(c.refFine, 18);
        w.bits(c.pts, 14);
        w.u32(c.spn);
        expectWritten(w, entry, bdmv::coarseEntry::kSize, "a coarse entry");
    }
    for (const auto &ep : clip.entryPoints) {
        const size_t entry = w.size();
        w.bits(0, 1);
        w.bits(0, 3);
        w.bits((ep.pts / 2 >> 8) & 0x7FF, 11);
        w.bits(ep.packet & 0x1FFFF, 17);
        expectWritten(w, entry, bdmv::fineEntry::kSize, "a fine entry");
    }
}

} // namespace

std::vector<uint8_t> clipInfoFile(const ClipContent &clip)
{
    if (clip.entryPoints.empty()) {
        throw std::runtime_error("clip " + std::to_string(clip.number) + " has no key frame");
    }
    ByteWriter w;
    w.text("HDMV0200", 8);
    const size_t addresses = w.size();
    expectWritten(w, 0, bdmv::clipInfoFile::sequenceAddress.at, "the clip information's header");
    w.zeros(20);
    w.zeros(40 - w.size());
    expectWritten(w, 0, bdmv::clipInfoFile::kSize, "the clip information's addresses");
    clipInfo(w, clip);
    w.patchU32(addresses, static_cast<uint32_t>(w.size()));
    sequenceInfo(w, clip);
    w.patchU32(addresses + 4, static_cast<uint32_t>(w.size()));
    programInfo(w, clip);
    w.patchU32(addresses + 8, static_cast<uint32_t>(w.size()));
    cpi(w, clip);
    w.patchU32(addresses + 12, static_cast<uint32_t>(w.size()));
    w.u32(0); // no clip marks
    return w.bytes();
}

} // namespace mkdisc
