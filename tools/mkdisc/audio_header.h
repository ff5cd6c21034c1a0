// SPDX-License-Identifier: LGPL-2.1-or-later
// The first bytes of an audio stream's PES payload read the way its decoder
// reads them: channels and sampling rate for the clip information, and what
// private data (stream type 0x06) really carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mkdisc {

struct AudioFacts {
    unsigned channels = 0; // LFE counted
    bool dualMono = false; // two independent mono channels
    uint32_t sampleRate = 0;
};

// The header at the start of `payload` for this Blu-ray coding type (LPCM,
// AC-3, E-AC-3, DTS, TrueHD, MPEG-1/2 audio); nullopt when the bytes are not
// one, or for a coding mkdisc does not read.
std::optional<AudioFacts> readAudioHeader(uint8_t codingType, const uint8_t *payload, size_t size);

// What a PES payload of private data starts with: a Blu-ray coding type
// (`codingType` set), a coding no Blu-ray player decodes (`foreign` names
// it, `instead` what to make of it), or neither when it cannot be told.
struct PrivateData {
    uint8_t codingType = 0;
    std::string foreign;
    std::string instead;
};
PrivateData tellPrivateData(const uint8_t *payload, size_t size);

// Blu-ray attribute codes: presentation type (1 mono, 2 dual mono, 3 stereo,
// 6 multi-channel) and sampling frequency (1 48 kHz, 4 96 kHz, 5 192 kHz);
// 0 for a rate a Blu-ray does not carry.
uint8_t presentationType(const AudioFacts &facts);
uint8_t samplingCode(uint32_t sampleRate);

} // namespace mkdisc
