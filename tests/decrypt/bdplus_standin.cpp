// SPDX-License-Identifier: LGPL-2.1-or-later
// A stand-in for libbdplus, loaded by libbluray through LIBBDPLUS_PATH in
// tests only. It reads BDSVM/00000.svm through libbluray's callback, records
// each call (standin_log.h) and undoes the BD+ layer of standin_formats.h.
//
// Built twice: as libbdplus is today (bdplus_set_fopen: libbluray passes no
// root and hands its file layer), and with QO_STANDIN_BDPLUS_ROOTED as an
// older libbdplus without it, to which libbluray passes the disc root of a
// mounted disc and which reads the disc there itself.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "bdmv_places.h"
#include "callback_file.h"
#include "standin_formats.h"
#include "standin_log.h"

using namespace qo_standin;

namespace {

constexpr const char *kSvmFile = BDMV_BDSVM_CODE_FILE;

struct Bdplus {
    FileCallback files;
    bool loaded = false; // the .svm was read and understood
    BdplusFile svm;
};

struct ClipStream {
    Bdplus *owner = nullptr;
    uint32_t clip = 0;
    uint64_t position = 0; // file offset of the next byte fixup sees
    long long fixedPackets = 0;
};

bool refusedVolume(const uint8_t *vid)
{
    return std::memcmp(vid, kRefusedVolumePrefix.data(), kRefusedVolumePrefix.size()) == 0;
}

void logSvm(const char *path, bool opened, bool read, long long size)
{
    LogLine("bdplus_file").text("path", path).flag("opened", opened).flag("read", read).number("size", size);
}

#ifndef QO_STANDIN_BDPLUS_ROOTED
void loadSvm(Bdplus &plus)
{
    CallbackFile svm(plus.files, kSvmFile);
    logSvm(kSvmFile, svm.opened(), svm.read(), svm.fileSize());
    plus.loaded = svm.read() && parseBdplusFile(headerText(svm.bytes(), svm.size()), plus.svm);
}
#else
// The .svm's first bytes, from the mounted disc at root (ending in '/').
void loadSvmFromRoot(Bdplus &plus, const char *root)
{
    char path[4096];
    std::snprintf(path, sizeof path, "%s%s", root, kSvmFile);
    char header[1024];
    size_t size = 0;
    FILE *file = std::fopen(path, "rb");
    const bool opened = file != nullptr;
    if (opened) {
        size = std::fread(header, 1, sizeof header, file);
        std::fclose(file);
    }
    logSvm(path, opened, size > 0, opened ? (long long)size : -1);
    plus.loaded = parseBdplusFile(headerText(reinterpret_cast<const uint8_t *>(header), size), plus.svm);
}
#endif

} // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// libbluray passes the disc root only to a library without bdplus_set_fopen
// (then only for a mounted disc); with it, root is NULL.
STANDIN_EXPORT void *bdplus_init(const char *root, const char *config, const uint8_t *vid) noexcept
{
    const bool refused = vid != nullptr && refusedVolume(vid);
    LogLine("bdplus_init")
        .text("root", root)
        .text("config", config)
        .hex("vid", vid, 16)
        .flag("refused", vid == nullptr || refused);
    if (vid == nullptr || refused) {
        return nullptr;
    }
    auto *plus = new (std::nothrow) Bdplus{};
#ifdef QO_STANDIN_BDPLUS_ROOTED
    if (plus != nullptr && root != nullptr) {
        loadSvmFromRoot(*plus, root);
    }
#endif
    return plus;
}

#ifndef QO_STANDIN_BDPLUS_ROOTED
STANDIN_EXPORT void bdplus_set_fopen(void *handle, void *fileHandle, void *open) noexcept
{
    LogLine("bdplus_set_fopen").flag("callback", open != nullptr);
    auto *plus = static_cast<Bdplus *>(handle);
    if (plus != nullptr) {
        plus->files = FileCallback{fileHandle, open};
        loadSvm(*plus);
    }
}
#endif

STANDIN_EXPORT void bdplus_set_mk(void *handle, const uint8_t *mk) noexcept
{
    (void)handle;
    LogLine("bdplus_set_mk").flag("mk", mk != nullptr);
}

STANDIN_EXPORT int32_t bdplus_free(void *handle) noexcept
{
    LogLine("bdplus_free");
    delete static_cast<Bdplus *>(handle);
    return 0;
}

STANDIN_EXPORT void *bdplus_m2ts(void *handle, uint32_t clip) noexcept
{
    auto *plus = static_cast<Bdplus *>(handle);
    const bool ready = plus != nullptr && plus->loaded;
    LogLine("bdplus_m2ts").number("clip", clip).flag("ready", ready);
    return ready ? new (std::nothrow) ClipStream{plus, clip} : nullptr;
}

STANDIN_EXPORT int32_t bdplus_m2ts_close(void *stream) noexcept
{
    auto *clip = static_cast<ClipStream *>(stream);
    if (clip != nullptr) {
        LogLine("bdplus_m2ts_close").number("clip", clip->clip).number("fixed_packets", clip->fixedPackets);
    }
    delete clip;
    return 0;
}

STANDIN_EXPORT int32_t bdplus_seek(void *stream, uint64_t position) noexcept
{
    auto *clip = static_cast<ClipStream *>(stream);
    if (clip == nullptr) {
        return -1;
    }
    clip->position = position;
    return 0;
}

// Fixes every whole packet of the buffer at the stream's position; answers
// the number of packets fixed.
STANDIN_EXPORT int32_t bdplus_fixup(void *stream, int len, uint8_t *buf) noexcept
{
    auto *clip = static_cast<ClipStream *>(stream);
    if (clip == nullptr || len < 0) {
        return -1;
    }
    int32_t fixed = 0;
    for (size_t at = 0; at + kPacketBytes <= size_t(len); at += kPacketBytes, ++fixed) {
        bdplusScramble(clip->owner->svm.key, clip->clip, (clip->position + at) / kPacketBytes, buf + at);
    }
    clip->position += uint64_t(len);
    clip->fixedPackets += fixed;
    return fixed;
}

STANDIN_EXPORT int32_t bdplus_event(void *handle, uint32_t event, uint32_t param1, uint32_t param2) noexcept
{
    (void)handle;
    LogLine("bdplus_event").number("event", event).number("param1", param1).number("param2", param2);
    return 0;
}

STANDIN_EXPORT int32_t bdplus_start(void *handle) noexcept
{
    (void)handle;
    LogLine("bdplus_start");
    return 0;
}

STANDIN_EXPORT void bdplus_mmap(void *handle, uint32_t region, void *memory) noexcept
{
    (void)handle;
    LogLine("bdplus_mmap").number("region", region).flag("memory", memory != nullptr);
}

STANDIN_EXPORT void bdplus_psr(void *handle, void *registers, void *read, void *write) noexcept
{
    (void)handle;
    LogLine("bdplus_psr")
        .flag("registers", registers != nullptr)
        .flag("read", read != nullptr)
        .flag("write", write != nullptr);
}

STANDIN_EXPORT int32_t bdplus_get_code_gen(void *handle) noexcept
{
    auto *plus = static_cast<Bdplus *>(handle);
    return plus != nullptr && plus->loaded ? int32_t(plus->svm.generation) : -1;
}

// Never 0: libbluray takes a library whose date of NULL is 0 for libmmbd.
STANDIN_EXPORT int32_t bdplus_get_code_date(void *handle) noexcept
{
    auto *plus = static_cast<Bdplus *>(handle);
    return plus != nullptr && plus->loaded ? int32_t(plus->svm.date) : -1;
}

STANDIN_EXPORT int32_t bdplus_is_cached(void *handle) noexcept
{
    (void)handle;
    return 0;
}
