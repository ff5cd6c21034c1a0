// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ts_probe.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "attribute_names.h"
#include "mpeg2_sequence.h"
#include "stream_kind.h"
#include "ts_file.h"
#include "ts_packet.h"
#include "ts_scan.h"
#include "vc1_sequence.h"

namespace mkdisc {
namespace {

// Learns a stream's make-up in one forward pass: the PAT names the PMT PIDs, the PMTs list the
// streams, and the PES starts that follow fill in what each stream still lacks. Each stage waits
// for the one before it, so PES data ahead of the last PMT is passed over. probeTs drives the
// pass; a Pending tracks each stream's open questions and writes answers through its pointer into
// the result. The pass ends early once nothing is open or the byte budget is spent, provided the
// clock check is met too.
constexpr uint64_t kProbeBytes = 64ull << 20;
constexpr unsigned kVideoSteps = 64;   // PES of a video before its frame rate is taken as known
constexpr unsigned kHeaderTries = 256; // PES starts searched for an audio header

// The first complete section on one PID, gathered packet by packet.
class SectionReader {
public:
    explicit SectionReader(uint16_t pid) : pid_(pid) {}
    uint16_t pid() const { return pid_; }
    bool done() const { return done_; }
    const std::vector<uint8_t> &section() const { return section_; }

    // Collects from the first packet that starts a section on this PID; earlier continuation
    // packets are dropped. A later start discards a partial section, and once done further packets
    // are ignored.
    void see(const TsView &p)
    {
        if (done_ || p.pid() != pid_ || !p.hasPayload()) {
            return;
        }
        unsigned at = p.payloadOffset();
        if (p.payloadStart()) {
            // The pointer field counts the bytes left over from a previous section; skipping them
            // lands on the table id.
            at += 1 + p.ts[at]; // pointer field
            section_.clear();
            collecting_ = true;
        }
        if (!collecting_ || at >= kTsSize) {
            return;
        }
        section_.insert(section_.end(), p.ts + at, p.ts + kTsSize);
        if (section_.size() >= 3) {
            // The 12-bit length counts what follows the first three bytes, so a length field of 13
            // means 16 bytes in all. The resize then cuts off the stuffing behind the section.
            const size_t length = 3 + (((section_[1] & 0x0F) << 8) | section_[2]);
            if (section_.size() >= length) {
                section_.resize(length);
                done_ = true;
            }
        }
    }

private:
    uint16_t pid_;
    std::vector<uint8_t> section_;
    bool collecting_ = false, done_ = false;
};

// Streams other tools write that no Blu-ray player decodes, by stream type.
struct Foreign {
    uint8_t streamType;
    const char *what;
    const char *instead;
};
constexpr Foreign kForeign[] = {
    {0x0F, "AAC audio", "AC-3 (ffmpeg -c:a ac3)"},
    {0x11, "AAC (LATM) audio", "AC-3 (ffmpeg -c:a ac3)"},
    {0x10, "MPEG-4 Part 2 video", "H.264 (ffmpeg -c:v libx264)"},
};

// Shared by parsePmt, which refuses by stream type alone, and learn, which refuses private data
// after looking into it.
[[noreturn]] void refuseForeign(const std::string &file, uint16_t pid, const std::string &what, uint8_t streamType,
                                const std::string &instead)
{
    throw std::runtime_error(file + ": PID " + hexText(pid, 4) + " is " + what + " (stream type " +
                             hexText(streamType, 2) + "), not a Blu-ray coding; make it " + instead);
}

// What is yet to learn of one stream, and how far the search went.
struct Pending {
    // Not owned: points into a programme's stream vector, which must not grow while this is in
    // use.
    ProbedStream *stream = nullptr;
    bool picture = false, steps = false, header = false, privateData = false;
    unsigned tries = 0;
    PtsSteps ptsSteps;

    bool done() const { return !picture && !steps && !header && !privateData; }
};

bool readsPicture(uint8_t coding)
{
    return coding == 0x1B || coding == 0x02 || coding == 0x01 || coding == 0xEA;
}

bool readsAudioHeader(uint8_t coding)
{
    static constexpr uint8_t codings[] = {0x80, 0x81, 0x82, 0x83, 0x84, 0xA1, 0x03, 0x04};
    for (uint8_t c : codings) {
        if (c == coding) {
            return true;
        }
    }
    return false;
}

// Private data starts with coding 0, so its audio header search is decided later, in learn, once
// the coding is known.
Pending pendingFor(ProbedStream &s)
{
    Pending p;
    p.stream = &s;
    p.privateData = s.streamType == 0x06;
    p.picture = readsPicture(s.codingType);
    p.steps = isVideo(s.codingType);
    p.header = readsAudioHeader(s.codingType);
    return p;
}

// Looks within this one packet, from the start of its payload, and takes the first matching start
// code.
std::optional<PictureSize> findPicture(const TsView &p, uint8_t coding)
{
    for (unsigned at = p.payloadOffset(); at + 4 < kTsSize; ++at) {
        if (p.ts[at] != 0 || p.ts[at + 1] != 0 || p.ts[at + 2] != 1) {
            continue;
        }
        const uint8_t code = p.ts[at + 3];
        if (coding == 0x1B && (code & 0x1F) == 7) {
            // The SPS parser is handed the NAL header byte (0x67 & 0x1F is 7), while the two
            // parsers below expect the start code as well.
            return parseSps(p.ts + at + 3, kTsSize - at - 3);
        }
        if ((coding == 0x02 || coding == 0x01) && code == 0xB3) {
            return parseMpeg2Sequence(p.ts + at, kTsSize - at);
        }
        if (coding == 0xEA && code == 0x0F) {
            return parseVc1Sequence(p.ts + at, kTsSize - at);
        }
    }
    return std::nullopt;
}

// Acts on packets that start a PES and ignores the rest. An unanswered question stays open for the
// stream's next PES start.
void learn(Pending &pending, const TsView &p, const std::string &file)
{
    ProbedStream &s = *pending.stream;
    const auto head = pesHead(p);
    if (!head) {
        return;
    }
    const uint8_t *es = head->es;
    const unsigned esSize = head->esSize;
    // This must come first, because the audio header search below depends on the coding found
    // here. A PES whose header fills the packet has no bytes to judge, so the question stays open.
    if (pending.privateData && es != nullptr) {
        pending.privateData = false;
        const PrivateData told = tellPrivateData(es, esSize);
        if (!told.foreign.empty()) {
            refuseForeign(file, s.pid, told.foreign, s.streamType, told.instead);
        }
        s.codingType = told.codingType;
        if (s.codingType == 0) {
            s.leftOut = "private data (stream type 0x06) whose coding mkdisc cannot tell";
            pending.header = false;
            return;
        }
        pending.header = readsAudioHeader(s.codingType);
    }
    if (pending.picture) {
        if (auto picture = findPicture(p, s.codingType)) {
            s.picture = picture;
            pending.picture = false;
        }
    }
    // The result is stored after every PTS, so a video with fewer than 64 of them still gets its
    // best estimate.
    if (pending.steps && head->pts) {
        pending.ptsSteps.add(*head->pts);
        s.frameTicks = pending.ptsSteps.smallest();
        pending.steps = pending.ptsSteps.count() < kVideoSteps;
    }
    if (pending.header && es != nullptr) {
        if (auto facts = readAudioHeader(s.codingType, es, esSize)) {
            s.audio = facts;
            // After 256 PES starts without a readable header the search ends and `audio` stays
            // empty.
            pending.header = false;
        } else if (++pending.tries >= kHeaderTries) {
            pending.header = false;
        }
    }
}

void parsePmt(const std::vector<uint8_t> &pmt, ProbedProgramme &prog, const std::string &file)
{
    // Twelve fixed bytes and a four-byte CRC are the least a PMT can have.
    if (pmt.size() < 16) {
        throw std::runtime_error(file + ": the PMT on PID " + hexText(prog.pmtPid, 4) + " is cut short");
    }
    size_t at = 12 + (((pmt[10] & 0x0F) << 8) | pmt[11]);
    // An entry has five bytes before its descriptors, and the last four bytes of the section are
    // the CRC. In a 21-byte PMT without descriptors, the entry at 12 fits (12 + 9 = 21) and the
    // next position, 17, ends the loop.
    while (at + 5 + 4 <= pmt.size()) {
        ProbedStream s;
        s.streamType = pmt[at];
        s.pid = static_cast<uint16_t>(((pmt[at + 1] & 0x1F) << 8) | pmt[at + 2]);
        for (const Foreign &f : kForeign) {
            if (f.streamType == s.streamType) {
                refuseForeign(file, s.pid, f.what, s.streamType, f.instead);
            }
        }
        s.codingType = s.streamType == 0x06 ? 0 : s.streamType;
        prog.streams.push_back(s);
        at += 5 + (((pmt[at + 3] & 0x0F) << 8) | pmt[at + 4]);
    }
}

} // namespace

TsProbe probeTs(const std::string &path)
{
    TsFile file(path);
    TsProbe probe;
    probe.packetSize = file.packetSize();
    probe.packets = file.packetCount();
    // 4 for 192-byte source packets, which put four bytes ahead of the transport packet, and 0 for
    // 188-byte ones.
    const unsigned tsAt = file.packetSize() - kTsSize;

    SectionReader pat(0);
    std::vector<SectionReader> pmts;
    std::vector<Pending> pending;
    std::optional<uint16_t> clockPid;
    unsigned clockSamples = file.packetSize() == kTsSize ? 0 : 2; // source packets carry their arrival times
    bool streamsKnown = false;
    uint64_t read = 0;
    for (const uint8_t *packet; (packet = file.next()) != nullptr; read += file.packetSize()) {
        const TsView p{packet + tsAt};
        // Counts PCRs on the first PID seen to carry one. The adaptation field needs at least 7
        // bytes: one of flags and six of PCR. This runs ahead of the PAT and PMT stages so that
        // their `continue` cannot skip a PCR.
        if (clockSamples < 2 && (!clockPid || p.pid() == *clockPid) && (p.ts[3] & 0x20) && p.ts[4] >= 7 &&
            (p.ts[5] & 0x10)) {
            clockPid = p.pid();
            ++clockSamples;
        }
        if (!pat.done()) {
            pat.see(p);
            if (pat.done()) {
                const auto &s = pat.section();
                // Entries of four bytes begin at 8 and stop before the CRC, so a 16-byte PAT holds
                // one. Adding to `at` instead of subtracting from the size keeps a very short
                // section from wrapping around.
                for (size_t at = 8; at + 4 + 4 <= s.size(); at += 4) {
                    const uint16_t number = static_cast<uint16_t>((s[at] << 8) | s[at + 1]);
                    // Number 0 gives the network PID, not a programme.
                    if (number != 0) {
                        pmts.emplace_back(static_cast<uint16_t>(((s[at + 2] & 0x1F) << 8) | s[at + 3]));
                    }
                }
                if (pmts.empty()) {
                    throw std::runtime_error(path + ": the stream's PAT lists no programme");
                }
            }
            continue;
        }
        if (!streamsKnown) {
            bool all = true;
            for (auto &pmt : pmts) {
                pmt.see(p);
                all = all && pmt.done();
            }
            if (!all) {
                continue;
            }
            for (const auto &pmt : pmts) {
                probe.programmes.push_back({pmt.pid(), {}});
                parsePmt(pmt.section(), probe.programmes.back(), path);
            }
            // Pointers are taken only after every programme is in place, since push_back in the
            // loop above may move the earlier ones.
            for (auto &prog : probe.programmes) {
                for (auto &s : prog.streams) {
                    pending.push_back(pendingFor(s));
                }
            }
            streamsKnown = true;
        }
        bool learning = false;
        for (Pending &w : pending) {
            if (!w.done() && w.stream->pid == p.pid()) {
                learn(w, p, path);
            }
            learning = learning || !w.done();
        }
        // Reached only once the streams are known, so the 64 MiB limit does not cut short the
        // search for PSI. A listed PID that sends no packets keeps `learning` true until that
        // limit.
        if (clockSamples >= 2 && (!learning || read >= kProbeBytes)) {
            break;
        }
    }
    if (!pat.done()) {
        throw std::runtime_error(path + ": no complete PAT (PID 0) in the stream");
    }
    if (!streamsKnown) {
        for (const auto &pmt : pmts) {
            if (!pmt.done()) {
                throw std::runtime_error(path + ": no complete PMT on PID " + hexText(pmt.pid(), 4) + " in the stream");
            }
        }
    }
    // Source packets began with the count at 2 and cannot end up here.
    if (clockSamples < 2) {
        throw std::runtime_error(path +
                                 ": 188-byte packets with fewer than two PCRs: no programme clock to time them by");
    }
    // Private data still open here showed no elementary-stream bytes behind a PES header in the
    // part that was read.
    for (Pending &w : pending) {
        if (w.privateData) {
            w.stream->codingType = 0;
            w.stream->leftOut = "private data (stream type 0x06) that carries no PES mkdisc could read";
        }
    }
    return probe;
}

} // namespace mkdisc
