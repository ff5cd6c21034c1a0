// SPDX-License-Identifier: LGPL-2.1-or-later
#include "clip_generator.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "clip_plan.h"

namespace mkdisc {
namespace {

ClipContent describe(const std::shared_ptr<Plan> &plan, const ClipDesc &desc)
{
    ClipContent c;
    c.number = plan->clip;
    c.startPts = plan->startPts;
    c.endPts = plan->endPts;
    c.packetsPerSecond = plan->packetsPerSecond;
    c.videoPid = plan->streams[plan->primary].desc.pid;
    for (const auto &prog : desc.programmes) {
        c.programmes.push_back(
            {prog.pmtPid, 0, std::vector<StreamAttributes>(prog.streams.begin(), prog.streams.end())});
    }
    for (const auto &job : plan->jobs) {
        const GenStream &s = plan->streams[job.stream];
        c.pesStarts.push_back({s.desc.pid, job.number, job.firstPacket, job.pts, job.mark});
        if (job.stream == plan->primary && job.key) {
            c.entryPoints.push_back({job.firstPacket, job.pts});
        }
    }
    std::sort(c.pesStarts.begin(), c.pesStarts.end(),
              [](const PesStart &a, const PesStart &b) { return a.packet < b.packet; });
    std::sort(c.entryPoints.begin(), c.entryPoints.end(),
              [](const EntryPoint &a, const EntryPoint &b) { return a.packet < b.packet; });
    // Only PAT, PMT and PCR stand before the first key frame of the video.
    const bool videoBefore = std::any_of(c.pesStarts.begin(), c.pesStarts.end(), [&](const PesStart &s) {
        return s.pid == c.videoPid && !c.entryPoints.empty() && s.packet < c.entryPoints.front().packet;
    });
    if (desc.firstEntryAtStart && !c.entryPoints.empty() && !videoBefore) {
        c.entryPoints.front().packet = 0;
    }
    c.packets = static_cast<uint32_t>(plan->packets.size());
    c.render = packetRenderer(plan);
    return c;
}

} // namespace

ClipContent generateClip(const ClipDesc &desc)
{
    if (desc.programmes.empty()) {
        throw std::runtime_error("clip " + std::to_string(desc.number) + " has no programme");
    }
    if (desc.keyInterval < 512 || desc.duration < desc.keyInterval) {
        throw std::runtime_error("clip " + std::to_string(desc.number) + ": bad duration or key interval");
    }
    auto plan = std::make_shared<Plan>();
    plan->clip = desc.number;
    plan->startPts = chooseStartPts(desc);
    if (plan->startPts < kLead) {
        throw std::runtime_error("startPts below half a second");
    }
    plan->endPts = plan->startPts + (desc.duration & ~uint64_t{1});
    planStreams(*plan, desc);
    const unsigned psi = psiPacketCount(*plan);
    plan->packetsPerSecond = desc.packetsPerSecond;
    if (plan->packetsPerSecond == 0) {
        plan->packetsPerSecond =
            std::max<uint32_t>(100, static_cast<uint32_t>(4 * packetsNeededPerSecond(*plan, desc, psi)));
    }
    multiplex(*plan, psi);
    return describe(plan, desc);
}

} // namespace mkdisc
