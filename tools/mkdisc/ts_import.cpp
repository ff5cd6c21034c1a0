// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ts_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "attribute_names.h"
#include "bdmv_stream_attributes.h"
#include "h264_sps.h"
#include "mpeg2_sequence.h"
#include "stream_kind.h"
#include "sync_free.h"
#include "ts_packet.h"
#include "ts_scan.h"

namespace mkdisc {
namespace {

// From the first H.264 SPS or MPEG-2 sequence header in a PES start packet.
std::optional<PictureSize> findPictureSize(const std::vector<uint8_t> &bytes, uint16_t pid, uint8_t codingType)
{
    for (size_t i = 0; i < bytes.size() / kPacketSize; ++i) {
        const TsView p = packetAt(bytes, i);
        if (p.pid() != pid || !p.payloadStart() || !p.hasPayload()) {
            continue;
        }
        for (unsigned at = p.payloadOffset(); at + 4 < kTsSize; ++at) {
            if (p.ts[at] != 0 || p.ts[at + 1] != 0 || p.ts[at + 2] != 1) {
                continue;
            }
            if (codingType == 0x1B && (p.ts[at + 3] & 0x1F) == 7) {
                return parseSps(p.ts + at + 3, kTsSize - at - 3);
            }
            if (codingType == 0x02 && p.ts[at + 3] == 0xB3) {
                return parseMpeg2Sequence(p.ts + at, kTsSize - at);
            }
        }
    }
    return std::nullopt;
}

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

std::string formatName(uint8_t code)
{
    for (const auto &row : videoFormatNames()) {
        if (row.code == code) {
            return row.name;
        }
    }
    return "code " + std::to_string(code);
}

// The picture size the stream's own sequence header gives decides; a
// format asked for that says otherwise is refused.
uint8_t streamsOwnFormat(const std::string &file, uint8_t asked, const PictureSize &size)
{
    const uint8_t own = videoFormatCode(size);
    if (asked != 0 && own != 0 && asked != own) {
        throw std::runtime_error(file + ": --video-format " + formatName(asked) + " contradicts the stream's own " +
                                 std::to_string(size.width) + "x" + std::to_string(size.height) +
                                 (size.interlaced ? " interlaced" : " progressive") + " picture (" + formatName(own) +
                                 "); leave the option out");
    }
    return own != 0 ? own : asked;
}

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
        if (frameTicks + 2 >= r.ticks && frameTicks <= r.ticks + 2) {
            return r.code;
        }
    }
    return 0;
}

uint64_t typicalStep(std::vector<uint64_t> pts)
{
    std::sort(pts.begin(), pts.end());
    uint64_t step = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
        if (pts[i] > pts[i - 1] && (step == 0 || pts[i] - pts[i - 1] < step)) {
            step = pts[i] - pts[i - 1];
        }
    }
    return step;
}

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

// Source packets of the wrapped file, then null packets up to a whole unit.
struct WrappedPackets {
    std::vector<uint8_t> bytes;
    uint64_t lastAts = 0;
    uint64_t atsStep = 1;

    void operator()(uint32_t index, uint8_t *out) const
    {
        const size_t have = bytes.size() / kPacketSize;
        if (index < have) {
            std::memcpy(out, bytes.data() + size_t(index) * kPacketSize, kPacketSize);
            return;
        }
        const auto ats = encodeAts(nextSyncFreeAts(lastAts + atsStep * (index - have + 1)));
        std::memcpy(out, ats.data(), 4);
        std::memset(out + 4, 0xFF, kTsSize);
        writeTsHeader(out + 4, TsHeader{.pid = kNullPid});
    }
};
std::string hexText(unsigned value, int digits)
{
    char text[12];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Streams other tools write that no Blu-ray player decodes are refused; HEVC
// is a UHD disc's video, which the host cannot name.
void checkBlurayCoding(const std::string &file, uint16_t pid, uint8_t streamType)
{
    struct Foreign {
        uint8_t streamType;
        const char *what;
        const char *instead;
    };
    static constexpr Foreign foreign[] = {
        {0x0F, "AAC audio", "AC-3 (ffmpeg -c:a ac3)"},
        {0x11, "AAC (LATM) audio", "AC-3 (ffmpeg -c:a ac3)"},
        {0x10, "MPEG-4 Part 2 video", "H.264 (ffmpeg -c:v libx264)"},
    };
    for (const Foreign &f : foreign) {
        if (f.streamType == streamType) {
            throw std::runtime_error(file + ": PID " + hexText(pid, 4) + " is " + f.what + " (stream type " +
                                     hexText(streamType, 2) + "), not a Blu-ray coding; make it " + f.instead);
        }
    }
    if (streamType == 0x24) {
        std::fprintf(stderr,
                     "mkdisc: warning: %s: PID %s is HEVC, a UHD disc's video; the host's catalogue has no HEVC "
                     "codec, so the plug-in lists no video for it\n",
                     file.c_str(), hexText(pid, 4).c_str());
    }
}

} // namespace

ClipContent importClip(const ClipDesc &desc)
{
    auto packets = std::make_shared<WrappedPackets>();
    packets->bytes = readSourcePackets(desc.fromTs);
    const std::vector<uint8_t> &bytes = packets->bytes;
    const auto scanned = scanProgrammes(bytes);

    ClipContent c;
    c.number = desc.number;
    std::map<uint16_t, uint8_t> codingByPid;
    for (const auto &prog : scanned) {
        ProgrammeTruth t{prog.pmtPid, 0, {}};
        for (const auto &[pid, type] : prog.streams) {
            StreamAttributes s;
            s.pid = pid;
            s.codingType = type;
            if (const StreamDesc *o = overrideFor(desc, pid)) {
                overrideAttributes(s, *o);
            }
            if (c.videoPid == 0 && isVideo(s.codingType) && &prog == &scanned.front()) {
                c.videoPid = pid;
            }
            codingByPid[pid] = s.codingType;
            t.streams.push_back(s);
        }
        c.programmes.push_back(t);
    }
    if (c.videoPid == 0) {
        throw std::runtime_error(desc.fromTs + ": the first programme has no video stream");
    }

    Scan scan = scanPes(bytes, codingByPid, c.videoPid);
    if (scan.entryPoints.empty()) {
        throw std::runtime_error(desc.fromTs + ": no key frame found");
    }
    c.pesStarts = std::move(scan.starts);
    c.entryPoints = std::move(scan.entryPoints);

    uint64_t first = UINT64_MAX, end = 0;
    for (const auto &[pid, list] : scan.ptsByPid) {
        const uint64_t step = typicalStep(list);
        first = std::min(first, *std::min_element(list.begin(), list.end()));
        end = std::max(end, *std::max_element(list.begin(), list.end()) + std::max<uint64_t>(step, 2));
    }
    c.startPts = first & ~uint64_t{1};
    c.endPts = (end + 1) & ~uint64_t{1};

    for (auto &prog : c.programmes) {
        for (auto &s : prog.streams) {
            if (s.pid != c.videoPid) {
                continue;
            }
            if (s.rate == 0) {
                s.rate = frameRateCode(typicalStep(scan.ptsByPid[s.pid]));
            }
            if (s.codingType == 0x1B || s.codingType == 0x02) {
                if (auto size = findPictureSize(bytes, s.pid, s.codingType)) {
                    s.format = streamsOwnFormat(desc.fromTs, s.format, *size);
                }
            }
            if (s.aspect == 0) {
                s.aspect = 3;
            }
        }
    }

    const uint32_t have = static_cast<uint32_t>(bytes.size() / kPacketSize);
    c.packets = (have + kUnitPackets - 1) / kUnitPackets * kUnitPackets;
    const uint8_t *lastHeader = bytes.data() + bytes.size() - kPacketSize;
    packets->lastAts = (uint64_t(lastHeader[0] & 0x3F) << 24) | (uint64_t(lastHeader[1]) << 16) |
                       (uint64_t(lastHeader[2]) << 8) | lastHeader[3];
    if (have > 1) {
        const uint8_t *firstHeader = bytes.data();
        const uint64_t firstAts = (uint64_t(firstHeader[0] & 0x3F) << 24) | (uint64_t(firstHeader[1]) << 16) |
                                  (uint64_t(firstHeader[2]) << 8) | firstHeader[3];
        if (packets->lastAts > firstAts) {
            packets->atsStep = std::max<uint64_t>(1, (packets->lastAts - firstAts) / (have - 1));
        }
    }
    const double seconds = double(c.endPts - c.startPts) / kTicksPerSecond;
    c.packetsPerSecond = seconds > 0 ? static_cast<uint32_t>(have / seconds) : 0;
    c.render = [packets](uint32_t index, uint8_t *out) { (*packets)(index, out); };
    return c;
}

DiscDesc wrapDescription(const std::filesystem::path &ts, const WrapOptions &options)
{
    const std::string file = ts.string();
    const auto programmes = scanProgrammes(readSourcePackets(ts.string()));
    ClipDesc clip;
    clip.number = 1;
    clip.fromTs = ts.string();
    for (const auto &prog : programmes) {
        ProgrammeDesc p;
        p.pmtPid = prog.pmtPid;
        for (const auto &[pid, type] : prog.streams) {
            checkBlurayCoding(file, pid, type);
            StreamDesc s;
            s.pid = pid;
            switch (streamKind(type)) {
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
