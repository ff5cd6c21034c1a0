// SPDX-License-Identifier: LGPL-2.1-or-later
#include "audio_header.h"

#include <cstring>

#include "bit_reader.h"

namespace mkdisc {
namespace {

constexpr unsigned kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5}; // by acmod; 0 is 1+1

bool isAc3Sync(const uint8_t *p, size_t size)
{
    return size >= 8 && p[0] == 0x0B && p[1] == 0x77;
}

unsigned ac3Bsid(const uint8_t *p)
{
    return p[5] >> 3;
}

// ATSC A/52: the bit stream information of an AC-3 (bsid up to 10) or
// E-AC-3 (bsid 11 to 16) sync frame.
std::optional<AudioFacts> readAc3(const uint8_t *p, size_t size)
{
    if (!isAc3Sync(p, size)) {
        return std::nullopt;
    }
    BitReader b(p, size);
    b.skip(16);
    AudioFacts f;
    unsigned acmod = 0;
    const unsigned bsid = ac3Bsid(p);
    if (bsid <= 10) {
        b.skip(16); // crc1
        static constexpr uint32_t rates[4] = {48000, 44100, 32000, 0};
        f.sampleRate = rates[b.read(2)];
        b.skip(6 + 5 + 3); // frmsizecod, bsid, bsmod
        acmod = b.read(3);
        if ((acmod & 1) && acmod != 1) {
            b.skip(2); // cmixlev
        }
        if (acmod & 4) {
            b.skip(2); // surmixlev
        }
        if (acmod == 2) {
            b.skip(2); // dsurmod
        }
    } else if (bsid <= 16) {
        b.skip(2 + 3 + 11); // strmtyp, substreamid, frmsiz
        const unsigned fscod = b.read(2);
        static constexpr uint32_t rates[3] = {48000, 44100, 32000};
        static constexpr uint32_t halfRates[4] = {24000, 22050, 16000, 0};
        f.sampleRate = fscod == 3 ? halfRates[b.read(2)] : (b.skip(2), rates[fscod]);
        acmod = b.read(3);
    } else {
        return std::nullopt;
    }
    const unsigned lfe = b.read(1);
    f.dualMono = acmod == 0;
    f.channels = kAc3Channels[acmod] + lfe;
    return f;
}

// DTS core frame header (ETSI TS 102 114).
std::optional<AudioFacts> readDts(const uint8_t *p, size_t size)
{
    if (size < 15 || p[0] != 0x7F || p[1] != 0xFE || p[2] != 0x80 || p[3] != 0x01) {
        return std::nullopt;
    }
    BitReader b(p + 4, size - 4);
    b.skip(1 + 5 + 1 + 7 + 14); // frame type, deficit samples, CRC flag, blocks, frame size
    const unsigned amode = b.read(6);
    const unsigned sfreq = b.read(4);
    b.skip(5 + 1 + 1 + 1 + 1 + 1 + 3 + 1 + 1); // rate .. ASPF
    const unsigned lff = b.read(2);
    static constexpr unsigned channels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
    static constexpr uint32_t rates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                           44100, 0,    0,     12000, 24000, 48000, 0,     0};
    if (amode >= 16) {
        return std::nullopt;
    }
    AudioFacts f;
    f.channels = channels[amode] + (lff == 1 || lff == 2 ? 1 : 0);
    f.dualMono = amode == 1;
    f.sampleRate = rates[sfreq];
    return f;
}

// The 4-byte header of Blu-ray LPCM in front of every PES payload.
std::optional<AudioFacts> readLpcm(const uint8_t *p, size_t size)
{
    if (size < 4) {
        return std::nullopt;
    }
    static constexpr unsigned channels[16] = {0, 1, 0, 2, 3, 3, 4, 4, 5, 6, 7, 8, 0, 0, 0, 0};
    static constexpr uint32_t rates[16] = {0, 48000, 0, 0, 96000, 192000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    AudioFacts f;
    f.channels = channels[p[2] >> 4];
    f.sampleRate = rates[p[2] & 0x0F];
    if (f.channels == 0 || f.sampleRate == 0) {
        return std::nullopt;
    }
    return f;
}

// Dolby TrueHD: the major sync of an access unit (after its 4-byte header),
// which a Blu-ray stream may carry behind AC-3 frames.
std::optional<AudioFacts> readTrueHd(const uint8_t *p, size_t size)
{
    static constexpr uint8_t sync[4] = {0xF8, 0x72, 0x6F, 0xBA};
    for (size_t at = 4; at + 8 <= size; ++at) {
        if (std::memcmp(p + at, sync, 4) != 0) {
            continue;
        }
        BitReader b(p + at + 4, size - at - 4);
        const unsigned ratebits = b.read(4);
        b.skip(4);     // multichannel types, reserved
        b.skip(2 + 2); // 2- and 6-channel presentation modifiers
        const unsigned six = b.read(5);
        b.skip(2); // 8-channel modifier
        const unsigned eight = b.read(13);
        static constexpr unsigned groupChannels[13] = {2, 1, 1, 2, 2, 2, 2, 1, 1, 2, 2, 1, 1};
        auto count = [&](unsigned map) {
            unsigned n = 0;
            for (unsigned i = 0; i < 13; ++i) {
                n += (map >> i & 1) ? groupChannels[i] : 0;
            }
            return n;
        };
        AudioFacts f;
        f.channels = eight ? count(eight) : six ? count(six) : 2;
        f.sampleRate = ratebits == 0xF ? 0 : (ratebits & 8 ? 44100u : 48000u) << (ratebits & 7);
        return f;
    }
    return std::nullopt;
}

// ISO/IEC 11172-3 and 13818-3: version 3 is MPEG-1, 2 MPEG-2, 0 MPEG-2.5;
// layer 3 is I, 2 II, 1 III.
struct MpegAudio {
    unsigned version, layer;
    AudioFacts facts;
};
std::optional<MpegAudio> readMpegAudio(const uint8_t *p, size_t size)
{
    if (size < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const unsigned version = (p[1] >> 3) & 3, layer = (p[1] >> 1) & 3, rate = (p[2] >> 2) & 3;
    if (version == 1 || layer == 0 || rate == 3 || (p[2] >> 4) == 0xF) {
        return std::nullopt;
    }
    static constexpr uint32_t rates[3] = {44100, 48000, 32000};
    MpegAudio a{version, layer, {}};
    a.facts.sampleRate = rates[rate] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const unsigned mode = p[3] >> 6;
    a.facts.channels = mode == 3 ? 1 : 2;
    a.facts.dualMono = mode == 2;
    return a;
}

// ADTS-framed AAC: the sync of MPEG audio with layer 0.
bool isAdts(const uint8_t *p, size_t size)
{
    if (size < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) {
        return false;
    }
    const unsigned frequencyIndex = (p[2] >> 2) & 0x0F;
    const unsigned frameLength = ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
    return frequencyIndex < 13 && frameLength >= 7;
}

// LATM/LOAS AAC: the 11-bit AudioSyncStream word 0x2B7.
bool isLoas(const uint8_t *p, size_t size)
{
    return size >= 3 && p[0] == 0x56 && (p[1] & 0xE0) == 0xE0;
}

// Opus in MPEG-TS: each access unit starts with the control header prefix 0x3FF.
bool isOpus(const uint8_t *p, size_t size)
{
    return size >= 2 && p[0] == 0x7F && (p[1] & 0xE0) == 0xE0;
}

} // namespace

std::optional<AudioFacts> readAudioHeader(uint8_t codingType, const uint8_t *payload, size_t size)
{
    switch (codingType) {
    case 0x80:
        return readLpcm(payload, size);
    case 0x81:
    case 0x84:
    case 0xA1:
        return readAc3(payload, size);
    case 0x82:
        return readDts(payload, size);
    case 0x83:
        return isAc3Sync(payload, size) ? std::nullopt : readTrueHd(payload, size);
    case 0x03:
    case 0x04:
        if (auto a = readMpegAudio(payload, size)) {
            return a->facts;
        }
        return std::nullopt;
    default:
        return std::nullopt; // DTS-HD's rates stand in its extension: not read
    }
}

PrivateData tellPrivateData(const uint8_t *p, size_t size)
{
    const std::string ac3 = "AC-3 (ffmpeg -c:a ac3)";
    if (isAdts(p, size)) {
        return {0, "AAC audio (ADTS)", ac3};
    }
    if (isLoas(p, size)) {
        return {0, "AAC audio (LATM)", ac3};
    }
    if (auto a = readMpegAudio(p, size)) {
        if (a->layer == 1) {
            return {0, "MP3 audio", ac3};
        }
        return {uint8_t(a->version == 3 ? 0x03 : 0x04), "", ""};
    }
    if (isAc3Sync(p, size)) {
        const unsigned bsid = ac3Bsid(p);
        return {uint8_t(bsid <= 10 ? 0x81 : bsid <= 16 ? 0x84 : 0), "", ""};
    }
    if (readDts(p, size)) {
        return {0x82, "", ""};
    }
    if (isOpus(p, size)) {
        return {0, "Opus audio", ac3};
    }
    return {};
}

uint8_t presentationType(const AudioFacts &facts)
{
    if (facts.dualMono) {
        return 2;
    }
    return facts.channels <= 1 ? 1 : facts.channels == 2 ? 3 : 6;
}

uint8_t samplingCode(uint32_t sampleRate)
{
    switch (sampleRate) {
    case 48000:
        return 1;
    case 96000:
        return 4;
    case 192000:
        return 5;
    default:
        return 0;
    }
}

} // namespace mkdisc
