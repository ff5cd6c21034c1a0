// SPDX-License-Identifier: LGPL-2.1-or-later
// Whole discs through real libbluray, the extension library and the
// plug-in: a generated disc whose files (index, movie object, playlists,
// clip information, clip) are damaged by the fuzz input is opened and
// played as the host does. Every damaged disc goes through the plug-in: a
// libbluray crash reached through it is the plug-in's failure, since its
// file layer is there to keep damaged files from libbluray. Whatever the
// damage, the session ends: find-stream succeeds or fails with -1, reads end
// with -2 within a bound, seeks answer, close releases everything.
//
// The disc is fuzz_disc.h's.
//
// Input: a list of edits, each [file][kind][length][offset: 4 bytes][bytes],
// kind 0 xor, 1 overwrite, 2 truncate at offset, 3 remove the file; then
// the locator form (longest title or playlist 1) and a seek time come from
// the first two bytes.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <libbluray/bluray.h>
#include <libbluray/log_control.h>

#include "bdmv_places.h"
#include "fuzz_disc.h"
#include "fuzz_host.h"
#include "mkdisc.h"

namespace fs = std::filesystem;

namespace {

// Earlier inputs keep their meaning: new files come last.
const char *const kFiles[] = {BDMV_INDEX_FILE,
                              BDMV_MOVIE_OBJECT_FILE,
                              BDMV_PLAYLIST_FOLDER "00001.mpls",
                              BDMV_CLIPINF_FOLDER "00001.clpi",
                              BDMV_STREAM_FOLDER "00001.m2ts",
                              BDMV_PLAYLIST_FOLDER "00002.mpls",
                              BDMV_CLIPINF_FOLDER "00002.clpi"};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

fs::path discDir;
std::vector<uint8_t> pristine[kFileCount];
bool touched[kFileCount];

std::vector<uint8_t> readFile(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void writeFile(const fs::path &p, const std::vector<uint8_t> &bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void restore()
{
    for (size_t i = 0; i < kFileCount; ++i) {
        if (touched[i]) {
            writeFile(discDir / kFiles[i], pristine[i]);
            touched[i] = false;
        }
    }
}

void applyEdits(fuzz::Input &in)
{
    std::map<size_t, std::vector<uint8_t>> edited;
    std::map<size_t, bool> removed;
    for (int edits = 0; edits < 16 && in.remaining() >= 7; ++edits) {
        size_t file = in.u8() % kFileCount;
        uint8_t kind = in.u8() % 4;
        uint8_t length = in.u8();
        uint32_t offset = in.u32();
        auto it = edited.find(file);
        if (it == edited.end()) {
            it = edited.emplace(file, pristine[file]).first;
        }
        std::vector<uint8_t> &bytes = it->second;
        if (kind == 3) {
            removed[file] = true;
            continue;
        }
        if (bytes.empty()) {
            continue;
        }
        size_t at = offset % bytes.size();
        if (kind == 2) {
            bytes.resize(at);
            continue;
        }
        for (uint8_t i = 0; i < length && at + i < bytes.size(); ++i) {
            uint8_t b = in.u8();
            bytes[at + i] = kind == 0 ? static_cast<uint8_t>(bytes[at + i] ^ b) : b;
        }
    }
    for (auto &[file, bytes] : edited) {
        touched[file] = true;
        if (removed.count(file)) {
            fs::remove(discDir / kFiles[file]);
        } else {
            writeFile(discDir / kFiles[file], bytes);
        }
    }
}

// Title information held by the plug-in and the extension library:
// LeakSanitizer leaves libbluray's own leaks behind bd_get_title_info alone
// (lsan.supp), so what its callers hold is counted here, exactly.
long titleInfosHeld;

template <typename Fn> Fn libbluray(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" BLURAY_TITLE_INFO *bd_get_title_info(BLURAY *bd, uint32_t title, unsigned angle)
{
    static auto real = libbluray<BLURAY_TITLE_INFO *(*)(BLURAY *, uint32_t, unsigned)>("bd_get_title_info");
    BLURAY_TITLE_INFO *info = real(bd, title, angle);
    titleInfosHeld += info != nullptr;
    return info;
}

extern "C" BLURAY_TITLE_INFO *bd_get_playlist_info(BLURAY *bd, uint32_t playlist, unsigned angle)
{
    static auto real = libbluray<BLURAY_TITLE_INFO *(*)(BLURAY *, uint32_t, unsigned)>("bd_get_playlist_info");
    BLURAY_TITLE_INFO *info = real(bd, playlist, angle);
    titleInfosHeld += info != nullptr;
    return info;
}

extern "C" void bd_free_title_info(BLURAY_TITLE_INFO *info)
{
    static auto real = libbluray<void (*)(BLURAY_TITLE_INFO *)>("bd_free_title_info");
    titleInfosHeld -= info != nullptr;
    real(info);
}

namespace {

void play(const std::string &locator, QO_S64 seekMs)
{
    const auto &d = fuzz::demuxer();
    QO_HANDLE h = 0;
    QO_FUZZ_CHECK(d.fmt_open(locator.c_str(), &fuzz::protocol(), &h) == 0);
    QO_S32 found = d.fmt_find_stream(h, nullptr);
    QO_FUZZ_CHECK(found == 0 || found == -1);
    QO_FORMAT_FILE_INFO_S info;
    QO_FUZZ_CHECK(d.fmt_getinfo(h, &info) == 0);
    if (found == 0) {
        QO_FORMAT_FRAME_S frame;
        for (int i = 0; i < 3; ++i) {
            if (fuzz::readChecked(h, 0x12000, &frame) == 0) {
                d.fmt_free(h, &frame);
            }
        }
        QO_S32 pid = info.astProgramInfo[0].stVidStream.s32StreamIndex;
        if (d.fmt_seek_pts(h, pid, seekMs, QO_FORMAT_AVSEEK_FLAG_NORMAL) == 0 &&
            fuzz::readChecked(h, 0x100000, &frame) == 0) {
            d.fmt_free(h, &frame);
        }
        QO_S64 middle = info.s64FileSize / 2;
        d.fmt_seek_pos(h, middle - middle % bdmv::kSourcePacketSize, 0);
        // To the end; the clip is under 2 MiB, so 64 chunks are plenty, and
        // an armed seek frame that keeps failing costs a chunk each time.
        bool ended = false;
        for (int i = 0; i < 64 && !ended; ++i) {
            QO_S32 r = fuzz::readChecked(h, 0x100000, &frame);
            if (r == 0) {
                d.fmt_free(h, &frame);
            }
            ended = r == -2;
        }
        QO_FUZZ_CHECK(ended);
    }
    QO_FUZZ_CHECK(d.fmt_close(h) == 0);
    QO_FUZZ_CHECK(titleInfosHeld == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    bd_set_debug_mask(0); // libbluray's complaints about the damage
    char pattern[] = "/tmp/qo-disc-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::abort();
    }
    discDir = pattern;
    mkdisc::writeDisc(fuzz::discOfRealSize(), discDir);
    for (size_t i = 0; i < kFileCount; ++i) {
        pristine[i] = readFile(discDir / kFiles[i]);
    }
    std::atexit([] { fs::remove_all(discDir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    uint8_t form = in.u8();
    QO_S64 seekMs = static_cast<QO_S64>(in.u8()) * 1000;
    applyEdits(in);
    std::string locator = "bluray:" + discDir.string() + ((form & 1) ? "?playlist=1" : "?");
    play(locator, seekMs);
    restore();
    return 0;
}
