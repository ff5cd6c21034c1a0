// SPDX-License-Identifier: LGPL-2.1-or-later
// The PES header at the start of a seek frame: its first source packet
// (4-byte header, then the transport packet) starts a PES packet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qohost {

struct PesStart {
    uint16_t pid = 0;
    uint8_t streamId = 0;
    std::optional<uint64_t> pts; // 90 kHz
    std::optional<uint64_t> dts;
};

// nullopt when the first packet is short, out of sync, not a payload unit
// start, or carries no PES start code.
std::optional<PesStart> firstPesStart(std::span<const uint8_t> sourcePackets);

// The elementary-stream bytes of the first PES packet of the frame's first
// packet's PID (its headers stripped), up to the next PES start of that PID.
// A decoder reads them without the PAT and PMT that a seek frame lacks.
std::vector<uint8_t> firstPesPayload(std::span<const uint8_t> sourcePackets);

} // namespace qohost
