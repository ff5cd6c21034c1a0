// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ts_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "arrival_times.h"
#include "attribute_names.h"
#include "audio_header.h"
#include "bdmv_stream_attributes.h"
#include "stream_kind.h"
#include "sync_free.h"
#include "ts_file.h"
#include "ts_packet.h"
#include "ts_scan.h"

namespace mkdisc {
namespace {

// Wraps a transport stream as a clip. wrapDescription probes the stream and drafts a disc of one
// clip and one playlist; importClip merges such a description with the probe, settles each
// stream's attributes and returns a ClipContent whose render and finish callbacks share one
// WrappedPackets. Rendering copies packets in file order, adds arrival times where there are none
// and feeds the scanner. Finishing reads entry points and times from that scanner, so it has to
// come after the last packet is rendered.
std::string nameOf(const std::vector<AttributeName> &table, uint8_t code)
{
    for (const auto &row : table) {
        if (row.code == code) {
            return row.name;
        }
    }
    return "code " + std::to_string(code);
}

// Chooses by height and, except at 720, by scan type. 0 means the size has no code here; the
// caller then keeps whatever format was asked for.
uint8_t videoFormatCode(const PictureSize &size)
{
    switch (size.height) {
    case 1080:
        return size.interlaced ? bdmv::video_format::k1080i : bdmv::video_format::k1080p;
    case 720:
        return bdmv::video_format::k720p;
    case 576:
        return size.interlaced ? bdmv::video_format::k576i : bdmv::video_format::k576p;
    case 480:
        return size.interlaced ? bdmv::video_format::k480i : bdmv::video_format::k480p;
    default:
        return 0;
    }
}

// Matches the 90 kHz ticks between frames to a rate: 90000 / 25 = 3600. Two ticks either way are
// allowed for rounding, since 23.976 frames a second is really 3753.75 ticks. A spacing of 3752
// fits both of the first two rows, and the first, 23.976, wins. 0 means no row fits.
uint8_t frameRateCode(uint64_t frameTicks)
{
    struct Row {
        uint64_t ticks;
        uint8_t code;
    };
    namespace fr = bdmv::frame_rate;
    static constexpr Row rows[] = {{3754, fr::k23_976}, {3750, fr::k24}, {3600, fr::k25},
                                   {3003, fr::k29_97},  {1800, fr::k50}, {1502, fr::k59_94}};
    for (const auto &r : rows) {
        // Both bounds are written as additions because the ticks are unsigned and subtracting 2
        // from a small value would wrap.
        if (frameTicks + 2 >= r.ticks && frameTicks <= r.ticks + 2) {
            return r.code;
        }
    }
    return 0;
}

// The stream's own frame rate: its header's, else its PTS spacing; a PES a
// field of an interlaced picture (50 or 59.94 a second) is half a frame.
uint8_t ownFrameRate(const ProbedStream &s)
{
    if (s.picture && s.picture->rateCode != 0) {
        return s.picture->rateCode;
    }
    const uint8_t rate = frameRateCode(s.frameTicks);
    // Reached only for a rate measured from PTS spacing. An interlaced picture with a PES every
    // 1800 ticks reads as 50 a second, code 6, and is returned as code 3, 25 frames.
    if (s.picture && s.picture->interlaced && (rate == 6 || rate == 7)) {
        return rate == 6 ? 3 : 4;
    }
    return rate;
}

// What the stream says decides; an attribute asked for that says otherwise
// is refused, naming both.
class OwnAttributes {
public:
    explicit OwnAttributes(const std::string &file) : file_(file) {}

    // On entry s holds what was asked for, with 0 for unset; on return it holds the settled
    // values. Each attribute is compared before it is overwritten, and a contradiction throws.
    void video(StreamAttributes &s, const ProbedStream &probed) const
    {
        if (probed.picture) {
            const PictureSize &size = *probed.picture;
            const uint8_t own = videoFormatCode(size);
            if (s.format != 0 && own != 0 && s.format != own) {
                refuse("--video-format " + nameOf(videoFormatNames(), s.format) + " contradicts the stream's own " +
                       std::to_string(size.width) + "x" + std::to_string(size.height) +
                       (size.interlaced ? " interlaced" : " progressive") + " picture (" +
                       nameOf(videoFormatNames(), own) + ")");
            }
            // A picture size without a code cannot contradict anything, so the asked format
            // survives, even if that is 0.
            s.format = own != 0 ? own : s.format;
        }
        const uint8_t rate = ownFrameRate(probed);
        if (s.rate != 0 && rate != 0 && s.rate != rate) {
            refuse("--frame-rate " + nameOf(frameRateNames(), s.rate) + " contradicts the stream's own " +
                   nameOf(frameRateNames(), rate) + " frames a second");
        }
        s.rate = rate != 0 ? rate : s.rate;
        // Aspect is not compared with the stream: an asked one stands, and only an unset one gets
        // this default.
        if (s.aspect == 0) {
            s.aspect = 3;
        }
    }

    // Works like video(), except that a stream whose header was read must have a sampling rate
    // with a code. That test comes before the comparisons, so asking for another rate cannot get
    // round it.
    void audio(StreamAttributes &s, const ProbedStream &probed) const
    {
        if (probed.audio) {
            const AudioFacts &facts = *probed.audio;
            const uint8_t format = presentationType(facts), rate = samplingCode(facts.sampleRate);
            if (rate == 0) {
                throw std::runtime_error(file_ + ": PID " + hexText(probed.pid, 4) + " is audio at " +
                                         rateText(facts.sampleRate) +
                                         ", which no Blu-ray carries (48, 96 or 192 kHz); resample it (ffmpeg -ar "
                                         "48000)");
            }
            if (s.format != 0 && s.format != format) {
                refuse("--audio-format " + nameOf(audioFormatNames(), s.format) + " contradicts PID " +
                       hexText(probed.pid, 4) + "'s own " + std::to_string(facts.channels) +
                       (facts.channels == 1 ? " channel" : " channels") + " (" + presentationName(format) + ")");
            }
            if (s.rate != 0 && s.rate != rate) {
                refuse("--audio-rate " + nameOf(audioRateNames(), s.rate) + " contradicts PID " +
                       hexText(probed.pid, 4) + "'s own " + rateText(facts.sampleRate));
            }
            // Whatever was asked is by now either unset or equal to these, so nothing different is
            // lost.
            s.format = format;
            s.rate = rate;
        }
        // A coding whose header mkdisc does not read: as asked, else stereo at 48 kHz.
        s.format = s.format != 0 ? s.format : 3;
        s.rate = s.rate != 0 ? s.rate : 1;
    }

private:
    [[noreturn]] void refuse(const std::string &what) const
    {
        throw std::runtime_error(file_ + ": " + what + "; leave the option out");
    }
    // %g drops trailing zeros: 48000 gives "48 kHz" and 44100 gives "44.1 kHz".
    static std::string rateText(uint32_t rate)
    {
        char text[24];
        std::snprintf(text, sizeof text, "%g kHz", rate / 1000.0);
        return text;
    }
    static std::string presentationName(uint8_t format)
    {
        return format == 2 ? "dual mono" : nameOf(audioFormatNames(), format);
    }

    std::string file_;
};

// Zero or an empty language means "not asked" and leaves the field alone, so an override cannot
// set a field back to zero. importClip calls this before OwnAttributes, which is how asked values
// come to be checked against the stream.
void overrideAttributes(StreamAttributes &s, const StreamDesc &o)
{
    if (o.codingType) {
        s.codingType = o.codingType;
    }
    if (o.format) {
        s.format = o.format;
    }
    if (o.rate) {
        s.rate = o.rate;
    }
    if (o.aspect) {
        s.aspect = o.aspect;
    }
    if (o.ocFlag) {
        s.ocFlag = o.ocFlag;
    }
    if (o.charCode) {
        s.charCode = o.charCode;
    }
    if (!o.lang.empty()) {
        s.lang = o.lang;
    }
}

// Searches by PID alone, whatever programme the entry stands in, and the first match wins. The
// pointer aims into desc and lasts only as long as it does.
const StreamDesc *overrideFor(const ClipDesc &desc, uint16_t pid)
{
    for (const auto &prog : desc.programmes) {
        for (const auto &s : prog.streams) {
            if (s.pid == pid) {
                return &s;
            }
        }
    }
    return nullptr;
}

// Judges by the probe's coding type, before any override. Type 0 is also what makes importClip
// skip the stream, while HEVC gets the warning and is imported all the same.
void warnOf(const std::string &file, const ProbedStream &s)
{
    if (s.codingType == 0) {
        std::fprintf(stderr,
                     "mkdisc: warning: %s: PID %s is %s; the clip information leaves it out (its packets stay in "
                     "the clip, and players ignore them): drop it (ffmpeg -map) or make it a Blu-ray coding\n",
                     file.c_str(), hexText(s.pid, 4).c_str(), s.leftOut.c_str());
    } else if (s.codingType == 0x24) {
        std::fprintf(stderr,
                     "mkdisc: warning: %s: PID %s is HEVC, a UHD disc's video; the host's catalogue has no HEVC "
                     "codec, so the plug-in lists no video for it\n",
                     file.c_str(), hexText(s.pid, 4).c_str());
    }
}

// Reads the arrival time from a source packet's 4-byte header: the low 30 bits, big-endian. The
// top two bits are not part of the time, so C0 00 01 00 gives 256.
uint64_t atsOf(const uint8_t *header)
{
    return (uint64_t(header[0] & 0x3F) << 24) | (uint64_t(header[1]) << 16) | (uint64_t(header[2]) << 8) | header[3];
}

// The wrapped file read as the clip file is written: its packets (with
// arrival times from the clock for 188-byte ones), then null packets up to
// a whole unit; every packet goes past the scanner.
class WrappedPackets {
public:
    // Plain packets need a second, independent reader: the clock pulls packets ahead of the one
    // being copied, and sharing file_ would lose them to the output. The lambda keeps this, so the
    // object has to stay where it was built; its TsFile member already rules out copying and
    // moving.
    WrappedPackets(const std::string &path, StreamScanner scanner) : file_(path), scanner_(std::move(scanner))
    {
        if (file_.packetSize() == kTsSize) {
            lookAhead_ = std::make_unique<TsFile>(path);
            clock_ = std::make_unique<ArrivalClock>([this] { return lookAhead_->next(); });
        }
    }

    uint64_t packets() const { return file_.packetCount(); }
    const StreamScanner &scanner() const { return scanner_; }
    uint64_t averageAtsStep() const
    {
        const uint64_t have = file_.packetCount();
        // A single packet has no gap to divide by, and a last time not above the first would wrap
        // the subtraction; both give 1. max() keeps a division that rounds to 0 from stopping the
        // padding's clock.
        return have > 1 && lastAts_ > firstAts_ ? std::max<uint64_t>(1, (lastAts_ - firstAts_) / (have - 1)) : 1;
    }

    // Writes one 192-byte source packet to out. file_.next() takes no index, so calls must come
    // once per packet, in order from 0; the index only picks the arrival time, tells the scanner
    // where it is and shows when the file has run out.
    void render(uint32_t index, uint8_t *out)
    {
        if (index < file_.packetCount()) {
            const uint8_t *packet = file_.next();
            if (packet == nullptr) {
                throw std::runtime_error(file_.path() + ": shorter than when it was opened");
            }
            // Plain packets get a header from the clock in front; source packets already carry
            // theirs and are copied whole.
            if (clock_) {
                const auto ats = encodeAts(clock_->at(index));
                std::memcpy(out, ats.data(), 4);
                std::memcpy(out + 4, packet, kTsSize);
            } else {
                std::memcpy(out, packet, kPacketSize);
            }
            // The scanner gets the packet behind its arrival header. The time is read back from
            // out, so both input kinds take the same path.
            scanner_.see(index, out + 4);
            lastAts_ = atsOf(out);
            if (index == 0) {
                firstAts_ = lastAts_;
            }
            return;
        }
        // Counts padding packets from 1: with 30 real packets, index 30 gives 1 and index 31 gives
        // 2. lastAts_ stays at the last real packet, so each padding time is that many steps after
        // it.
        const uint64_t beyond = index - file_.packetCount() + 1;
        const auto ats = encodeAts(nextSyncFreeAts(lastAts_ + averageAtsStep() * beyond));
        std::memcpy(out, ats.data(), 4);
        std::memset(out + 4, 0xFF, kTsSize);
        writeTsHeader(out + 4, TsHeader{.pid = kNullPid});
    }

private:
    TsFile file_;
    std::unique_ptr<TsFile> lookAhead_;
    std::unique_ptr<ArrivalClock> clock_;
    StreamScanner scanner_;
    uint64_t firstAts_ = 0, lastAts_ = 0;
};

// Entry points, times and rate, from the scan of every packet.
void finishClip(ClipContent &c, const WrappedPackets &packets, const ClipDesc &desc)
{
    const std::string &file = desc.fromTs;
    const StreamScanner &scan = packets.scanner();
    // Known only after the whole file has passed the scanner, so this failure comes at the end of
    // rendering and not at import.
    if (scan.entryPoints().empty()) {
        throw std::runtime_error(file + ": no key frame found");
    }
    c.entryPoints = scan.entryPoints();
    // libbluray looks up packet 0's time at the start of a title: an entry
    // there answers it, when no frame of the video stands before the key frame.
    if (desc.firstEntryAtStart && !scan.videoBeforeFirstKey()) {
        c.entryPoints.front().packet = 0;
    }
    // The start is rounded down and the end up to an even tick, so both halve exactly into 45 kHz
    // units and the range still covers every frame: 90001 becomes 90000, 180001 becomes 180002.
    c.startPts = scan.firstPts() & ~uint64_t{1};
    c.endPts = (scan.endPts() + 1) & ~uint64_t{1};
    const double seconds = double(c.endPts - c.startPts) / kTicksPerSecond;
    // Counts the file's own packets without the padding and drops the fraction; a clip of no
    // duration gets 0.
    c.packetsPerSecond = seconds > 0 ? static_cast<uint32_t>(double(packets.packets()) / seconds) : 0;
}

} // namespace

// Settles everything the probe can tell now and leaves the rest to the callbacks. No packet is
// copied here, but the file is opened, so an unreadable one already throws.
ClipContent importClip(const ClipDesc &desc, const TsProbe &probe)
{
    // A wrapped clip keeps no PES starts to find a PES by.
    const auto byPes = [](const PacketRef &ref) { return ref.packet < 0; };
    // A negative packet number marks a place named by its PES. Both kinds of damage are checked
    // before any other work.
    if (std::any_of(desc.damage.badSync.begin(), desc.damage.badSync.end(), byPes) ||
        std::any_of(desc.damage.junk.begin(), desc.damage.junk.end(),
                    [&](const JunkDesc &junk) { return byPes(junk.at); })) {
        throw std::runtime_error("clip " + std::to_string(desc.number) +
                                 " wraps a stream: its damage names packets by number, not by PES");
    }
    const OwnAttributes own(desc.fromTs);
    ClipContent c;
    c.number = desc.number;
    std::map<uint16_t, uint8_t> codingByPid;
    for (const auto &prog : probe.programmes) {
        ProgrammeTruth t{prog.pmtPid, 0, {}};
        for (const ProbedStream &probed : prog.streams) {
            warnOf(desc.fromTs, probed);
            // Skipped before overrides are looked up, so asking for a coding type does not bring
            // such a stream back.
            if (probed.codingType == 0) {
                continue;
            }
            StreamAttributes s;
            s.pid = probed.pid;
            s.codingType = probed.codingType;
            if (const StreamDesc *o = overrideFor(desc, probed.pid)) {
                overrideAttributes(s, *o);
            }
            switch (streamKind(s.codingType)) {
            case StreamKind::video:
                own.video(s, probed);
                // The first video stream of the first programme becomes the clip's video, the one
                // handed to the scanner. Later video streams still get their attributes.
                if (c.videoPid == 0 && &prog == &probe.programmes.front()) {
                    c.videoPid = s.pid;
                }
                break;
            case StreamKind::audio:
            case StreamKind::secondaryAudio:
                own.audio(s, probed);
                break;
            default:
                break;
            }
            // Taken after the override, so the scanner works with the same coding type that the
            // clip lists.
            codingByPid[s.pid] = s.codingType;
            t.streams.push_back(s);
        }
        c.programmes.push_back(t);
    }
    if (c.videoPid == 0) {
        throw std::runtime_error(desc.fromTs + ": the first programme has no video stream");
    }
    const uint64_t have = probe.packets;
    // Leaves room for the rounding below, which could otherwise pass the 32-bit limit.
    if (have > UINT32_MAX - kUnitPackets) {
        throw std::runtime_error(desc.fromTs + ": more packets than a clip can count (2^32)");
    }
    // Rounds up to whole units; with 32 packets to a unit, 100 becomes 128 and 128 stays. render()
    // fills the difference with null packets.
    c.packets = static_cast<uint32_t>((have + kUnitPackets - 1) / kUnitPackets * kUnitPackets);
    // One shared object, because finish needs the scan that render built up. Copies of the
    // ClipContent share it too, along with its read position, so the clip can be rendered only
    // once.
    auto packets = std::make_shared<WrappedPackets>(desc.fromTs, StreamScanner(codingByPid, c.videoPid));
    c.render = [packets](uint32_t index, uint8_t *out) { packets->render(index, out); };
    // desc is captured by value, as the callback may outlive the caller's copy.
    c.finish = [packets, desc](ClipContent &clip) { finishClip(clip, *packets, desc); };
    return c;
}

// Lists each probed stream under its own PID, because importClip finds overrides by PID. The
// options apply to every stream of their kind, so one that fits one audio stream and contradicts
// another is refused at import.
DiscDesc wrapDescription(const std::filesystem::path &ts, const WrapOptions &options)
{
    const TsProbe probe = probeTs(ts.string());
    ClipDesc clip;
    clip.number = 1;
    clip.fromTs = ts.string();
    for (const auto &prog : probe.programmes) {
        ProgrammeDesc p;
        p.pmtPid = prog.pmtPid;
        for (const ProbedStream &probed : prog.streams) {
            StreamDesc s;
            s.pid = probed.pid;
            switch (streamKind(probed.codingType)) {
            case StreamKind::video:
                s.format = options.videoFormat;
                s.rate = options.frameRate;
                break;
            case StreamKind::audio:
            case StreamKind::secondaryAudio:
                s.format = options.audioFormat;
                s.rate = options.audioRate;
                s.lang = options.lang;
                break;
            // Neither video nor audio: the language is the only option that applies.
            default:
                s.lang = options.lang;
                break;
            }
            p.streams.push_back(s);
        }
        clip.programmes.push_back(p);
    }
    DiscDesc d;
    d.clips.push_back(clip);
    PlaylistDesc pl;
    pl.number = options.playlist;
    pl.items.push_back(PlayItemDesc{});
    d.playlists.push_back(pl);
    return d;
}

} // namespace mkdisc
