// SPDX-License-Identifier: LGPL-2.1-or-later
#include "clip_file.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

namespace mkdisc {

uint32_t resolvePacket(const ClipContent &content, const PacketRef &ref)
{
    if (ref.packet >= 0) {
        if (ref.packet >= int64_t{content.packets}) {
            throw std::runtime_error("damage packet " + std::to_string(ref.packet) + " beyond clip " +
                                     std::to_string(content.number));
        }
        return static_cast<uint32_t>(ref.packet);
    }
    for (const auto &start : content.pesStarts) {
        if (start.pid == ref.pid && start.number == ref.pes) {
            return start.packet;
        }
    }
    throw std::runtime_error("clip " + std::to_string(content.number) + " has no PES " + std::to_string(ref.pes) +
                             " on PID " + std::to_string(ref.pid));
}

ClipFile writeClipFile(ClipContent &content, const DamageDesc &damage, const std::filesystem::path &file)
{
    std::set<uint32_t> badSync;
    for (const auto &ref : damage.badSync) {
        badSync.insert(resolvePacket(content, ref));
    }
    std::vector<std::pair<uint32_t, JunkDesc>> junk;
    for (const auto &j : damage.junk) {
        junk.emplace_back(resolvePacket(content, j.at), j);
    }

    ClipFile result;
    result.damage.badSyncPackets.assign(badSync.begin(), badSync.end());
    result.damage.truncatedTo = damage.truncateBytes;
    result.pesOffsets.assign(content.pesStarts.size(), -1);

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }

    size_t nextStart = 0; // cursor into content.pesStarts, which is in packet order
    std::vector<uint8_t> unit;
    uint8_t packet[kPacketSize];
    for (uint32_t first = 0; first < content.packets; first += kUnitPackets) {
        // Past a cut every packet is still rendered: a wrapped clip's facts
        // come from all of them.
        const bool cutOff = damage.truncateBytes >= 0 && result.fileSize >= uint64_t(damage.truncateBytes);
        unit.clear();
        size_t cut = 0;
        size_t positions[kUnitPackets];
        for (uint32_t j = 0; j < kUnitPackets; ++j) {
            const uint32_t index = first + j;
            if (cutOff) {
                content.render(index, packet);
                continue;
            }
            for (const auto &[at, desc] : junk) {
                if (at == index) {
                    result.damage.junk.push_back(
                        {index, desc.bytes, result.fileSize + unit.size(), desc.keepUnitAlignment});
                    unit.insert(unit.end(), desc.bytes, desc.value);
                    if (desc.keepUnitAlignment) {
                        cut += desc.bytes;
                    }
                }
            }
            positions[j] = unit.size();
            content.render(index, packet);
            if (badSync.count(index)) {
                packet[4] = damage.badSyncValue;
            }
            unit.insert(unit.end(), packet, packet + kPacketSize);
        }
        if (cutOff) {
            continue;
        }
        unit.resize(unit.size() - std::min(cut, unit.size()));
        if (damage.truncateBytes >= 0) {
            unit.resize(std::min<uint64_t>(unit.size(), uint64_t(damage.truncateBytes) - result.fileSize));
        }
        for (; nextStart < content.pesStarts.size() && content.pesStarts[nextStart].packet < first + kUnitPackets;
             ++nextStart) {
            const size_t at = positions[content.pesStarts[nextStart].packet - first];
            if (at + kPacketSize <= unit.size()) {
                result.pesOffsets[nextStart] = int64_t(result.fileSize + at);
            }
        }
        out.write(reinterpret_cast<const char *>(unit.data()), std::streamsize(unit.size()));
        result.fileSize += unit.size();
    }
    if (!out) {
        throw std::runtime_error("write failed: " + file.string());
    }
    if (content.finish) {
        content.finish(content);
    }
    return result;
}

} // namespace mkdisc
