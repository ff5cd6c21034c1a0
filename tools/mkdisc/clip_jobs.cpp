// SPDX-License-Identifier: LGPL-2.1-or-later
#include <algorithm>
#include <stdexcept>
#include <string>

#include "clip_plan.h"
#include "sync_free.h"

namespace mkdisc {
namespace {

struct KindDefaults {
    uint32_t period, packets;
};

KindDefaults defaultsFor(StreamKind kind, uint32_t keyInterval)
{
    switch (kind) {
    case StreamKind::video:
        return {std::max<uint32_t>(keyInterval / 8, 512), 4};
    case StreamKind::audio:
    case StreamKind::secondaryAudio:
        return {kTicksPerSecond / 5, 1};
    default:
        return {kTicksPerSecond, 1};
    }
}

// Bytes of elementary-stream data in part `k` of a PES of `n` packets.
unsigned esBytes(unsigned k, unsigned n, bool key, unsigned stuffing)
{
    unsigned af = (k == 0 && key) ? 2 : 0;
    if (k + 1 == n) {
        af += stuffing;
    }
    return kPayloadSize - af - (k == 0 ? kPesHeaderSize : 0);
}

// Stuffing and PES_packet_length such that the whole PES fills its packets
// and the length bytes are not 0x47 (video may use 0, "unbounded").
void layOutPes(PesJob &job, bool video)
{
    for (unsigned stuffing = 0; stuffing < 32; ++stuffing) {
        uint64_t total = 8; // flags, header length, PTS
        for (unsigned k = 0; k < job.packets; ++k) {
            total += esBytes(k, job.packets, job.key, stuffing);
        }
        if (total > 0xFFFF) {
            if (!video) {
                throw std::runtime_error("PES too large for a non-video stream");
            }
            job.stuffing = 0;
            job.pesLength = 0;
            return;
        }
        const uint8_t bytes[2] = {static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
        if (!hasSyncByte(bytes, 2)) {
            job.stuffing = static_cast<uint8_t>(stuffing);
            job.pesLength = static_cast<uint16_t>(total);
            return;
        }
    }
    throw std::logic_error("no PES layout avoids 0x47");
}

bool listed(const std::vector<uint32_t> &list, uint32_t number)
{
    return std::find(list.begin(), list.end(), number) != list.end();
}

uint32_t videoFramesPerKey(const GenStream &s, uint32_t keyInterval)
{
    return (keyInterval + s.desc.pesPeriod - 1) / s.desc.pesPeriod;
}

// False when a key frame would fall into a PTS window where no sync-free
// PTS exists, or a PCR window overlaps the clip.
bool startPtsClean(uint64_t start, const ClipDesc &desc, bool checkKeys, bool checkPcr)
{
    for (uint64_t t = 0; checkKeys && t < desc.duration; t += desc.keyInterval) {
        if (ptsWindowHolds(start + t)) {
            return false;
        }
    }
    if (!checkPcr) {
        return true;
    }
    const uint64_t from = start - kLead, to = start + desc.duration + kLead;
    constexpr uint64_t cycle = 1ull << 25, width = 1ull << 17, windowStart = uint64_t{kSyncByte} << 17;
    for (uint64_t n = from / cycle; n * cycle <= to; ++n) {
        const uint64_t a = n * cycle + windowStart, b = a + width;
        if (a < to && b > from) {
            return false;
        }
    }
    return true;
}

void checkPid(uint16_t pid)
{
    if ((pid & 0xFF) == kSyncByte || ((pid >> 8) | 0x40) == kSyncByte || pid > 0x1FFE || pid < 0x20) {
        throw std::runtime_error("PID " + std::to_string(pid) + " is reserved or puts 0x47 into the header");
    }
}

void makeStreams(Plan &plan, const ClipDesc &desc)
{
    bool havePrimary = false;
    for (size_t p = 0; p < desc.programmes.size(); ++p) {
        for (const auto &sd : desc.programmes[p].streams) {
            checkPid(sd.pid);
            GenStream s;
            s.desc = sd;
            s.kind = streamKind(sd.codingType);
            const auto d = defaultsFor(s.kind, desc.keyInterval);
            if (s.desc.pesPeriod == 0) {
                s.desc.pesPeriod = d.period;
            }
            if (s.desc.pesPeriod < 512) {
                throw std::runtime_error("pesPeriod below 512 ticks");
            }
            if (s.desc.pesPackets == 0) {
                s.desc.pesPackets = d.packets;
            }
            if (s.desc.keyPackets == 0) {
                s.desc.keyPackets = s.kind == StreamKind::video ? 3 * s.desc.pesPackets : s.desc.pesPackets;
            }
            if (!havePrimary && s.kind == StreamKind::video && p == 0) {
                plan.primary = static_cast<uint32_t>(plan.streams.size());
                havePrimary = true;
            }
            plan.streams.push_back(std::move(s));
        }
    }
    if (!havePrimary) {
        throw std::runtime_error("clip " + std::to_string(desc.number) +
                                 ": the first programme needs a video stream for the entry-point map");
    }
}

// PES times of a stream as offsets from the clip start: video restarts its
// frame grid at every key frame.
std::vector<std::pair<uint64_t, bool>> pesOffsets(const GenStream &s, const ClipDesc &desc)
{
    std::vector<std::pair<uint64_t, bool>> offsets;
    if (s.kind != StreamKind::video) {
        for (uint64_t t = 0; t < desc.duration; t += s.desc.pesPeriod) {
            offsets.emplace_back(t, false);
        }
        return offsets;
    }
    for (uint64_t key = 0; key < desc.duration; key += desc.keyInterval) {
        for (uint64_t t = key; t < key + desc.keyInterval && t < desc.duration; t += s.desc.pesPeriod) {
            offsets.emplace_back(t, t == key);
        }
    }
    return offsets;
}

void makeJobs(Plan &plan, const ClipDesc &desc)
{
    for (uint32_t si = 0; si < plan.streams.size(); ++si) {
        GenStream &s = plan.streams[si];
        const bool video = s.kind == StreamKind::video;
        uint64_t previous = 0;
        uint32_t number = 0;
        for (const auto &[offset, key] : pesOffsets(s, desc)) {
            std::optional<uint64_t> pts = nearSyncFreePts(plan.startPts + offset);
            if (!pts && key && si == plan.primary) {
                pts = nextSyncFreePts(plan.startPts + offset); // key frames move, others drop out
            }
            if (!pts || *pts >= plan.endPts || (number > 0 && *pts <= previous)) {
                continue;
            }
            PesJob job;
            job.stream = si;
            job.number = number;
            job.pts = *pts;
            job.key = key;
            job.packets = key ? s.desc.keyPackets : s.desc.pesPackets;
            if (listed(s.desc.priorityStarts, number)) {
                job.mark = StartMark::priority;
            } else if (listed(s.desc.errorStarts, number)) {
                job.mark = StartMark::error;
            }
            layOutPes(job, video);
            s.jobs.push_back(static_cast<uint32_t>(plan.jobs.size()));
            plan.jobs.push_back(job);
            previous = *pts;
            ++number;
        }
    }
}

void makePsi(Plan &plan, const ClipDesc &desc)
{
    std::vector<PatEntry> entries;
    for (size_t p = 0; p < desc.programmes.size(); ++p) {
        const auto &prog = desc.programmes[p];
        checkPid(prog.pmtPid);
        entries.push_back({static_cast<uint16_t>(p + 1), prog.pmtPid});
        std::vector<StreamAttributes> attrs(prog.streams.begin(), prog.streams.end());
        plan.pmts.push_back(syncFreePmt(prog.pmtPid, static_cast<uint16_t>(p + 1), attrs));
    }
    plan.pat = syncFreePat(entries);
}

} // namespace

// First choice: neither kind of window; then no PCR window (a PCR moved by
// up to 1.46 s is worse than a key frame moved by up to 0.36 s); then no
// key frame in a PTS window. Clips over about 4 windows' span (46.6 s each)
// rarely manage the key frames.
uint64_t chooseStartPts(const ClipDesc &desc)
{
    if (desc.startPts != 0) {
        return desc.startPts & ~uint64_t{1};
    }
    const uint64_t first = 2ull * kTicksPerSecond;
    const bool fitsPcrCycle = desc.duration + 2 * kLead < (1ull << 25) - (1ull << 17);
    struct Want {
        bool keys, pcr;
    };
    const Want wants[] = {{true, true}, {false, true}, {true, false}};
    for (const Want &want : wants) {
        if (want.pcr && !fitsPcrCycle) {
            continue;
        }
        for (uint64_t m = 0; m < 40000; ++m) {
            const uint64_t candidate = first + m * 1024;
            if (startPtsClean(candidate, desc, want.keys, want.pcr)) {
                return candidate;
            }
        }
    }
    return first;
}

double packetsNeededPerSecond(const Plan &plan, const ClipDesc &desc, unsigned psiPackets)
{
    double perSecond = double(psiPackets) * kTicksPerSecond / desc.keyInterval;
    for (const auto &s : plan.streams) {
        if (s.kind == StreamKind::video) {
            const uint32_t frames = videoFramesPerKey(s, desc.keyInterval);
            perSecond += double(s.desc.keyPackets + (frames - 1) * s.desc.pesPackets) * kTicksPerSecond /
                         (double(frames) * s.desc.pesPeriod);
        } else {
            perSecond += double(s.desc.pesPackets) * kTicksPerSecond / s.desc.pesPeriod;
        }
    }
    return perSecond;
}

unsigned psiPacketCount(const Plan &plan)
{
    size_t n = plan.pat.size() + 1; // PAT .. PCR
    for (const auto &pmt : plan.pmts) {
        n += pmt.size();
    }
    if (n >= kUnitPackets) {
        throw std::runtime_error("PAT, PMT and PCR do not fit into one unit");
    }
    return static_cast<unsigned>(n);
}

void planStreams(Plan &plan, const ClipDesc &desc)
{
    makeStreams(plan, desc);
    makeJobs(plan, desc);
    makePsi(plan, desc);
}

} // namespace mkdisc
