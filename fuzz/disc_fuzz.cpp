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
// The disc is fuzz_disc.h's, with a disc library XML, in three forms: a
// folder; an encrypted folder (with AACS files, for which no decryption
// library has keys: the plug-in's inner handle opens it through the file
// layer, the decryption library reading the AACS files through it, then the
// plug-in refuses it); a UDF image of the folder (the inner handle reads it
// through libbluray's UDF reader after the layer looked at its files). In
// an image a file's edits land on its bytes in the image (truncated and
// removed files become zeros), and edits of the image's head reach its
// file system.
//
// Input: the first byte gives the locator form (bit 0: playlist 1, else
// the longest title) and the disc's form (bits 1-2: folder, encrypted
// folder, image), the second a seek time; then a list of edits, each
// [file][kind][length][offset: 4 bytes][bytes], kind 0 xor, 1 overwrite,
// 2 truncate at offset, 3 remove the file.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

constexpr char kImageHead[] = "(image head)"; // the image's first MiB: its file system

// Earlier inputs keep their meaning: new files come last.
const char *const kFiles[] = {BDMV_INDEX_FILE,
                              BDMV_MOVIE_OBJECT_FILE,
                              BDMV_PLAYLIST_FOLDER "00001.mpls",
                              BDMV_CLIPINF_FOLDER "00001.clpi",
                              BDMV_STREAM_FOLDER "00001.m2ts",
                              BDMV_PLAYLIST_FOLDER "00002.mpls",
                              BDMV_CLIPINF_FOLDER "00002.clpi",
                              BDMV_AACS_UNIT_KEY_FILE,
                              BDMV_AACS_MKB_FILE,
                              BDMV_META_DL_FOLDER "bdmt_eng.xml",
                              kImageHead};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];
constexpr size_t kImageHeadBytes = 1 << 20;

enum class Form { Folder, EncryptedFolder, Image };

fs::path work, discDir, imagePath;
std::vector<uint8_t> pristine[kFileCount];
std::vector<uint8_t> pristineImage; // empty: no image tool, images played as folders
size_t extent[kFileCount];          // where a file's bytes lie in the image
bool touched[kFileCount];

bool inFolder(size_t file, Form form)
{
    bool aacs = std::string(kFiles[file]).rfind(BDMV_AACS_FOLDER, 0) == 0;
    return kFiles[file] != std::string(kImageHead) && (!aacs || form == Form::EncryptedFolder);
}

std::vector<uint8_t> readFile(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void writeFile(const fs::path &p, const std::vector<uint8_t> &bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void restore()
{
    for (size_t i = 0; i < kFileCount; ++i) {
        if (touched[i] && inFolder(i, Form::Folder)) {
            writeFile(discDir / kFiles[i], pristine[i]);
        }
        touched[i] = false;
    }
    fs::remove_all(discDir / "AACS");
}

struct Edited {
    std::vector<uint8_t> bytes;
    bool removed = false;
};

std::map<size_t, Edited> readEdits(fuzz::Input &in)
{
    std::map<size_t, Edited> edited;
    for (int edits = 0; edits < 16 && in.remaining() >= 7; ++edits) {
        size_t file = in.u8() % kFileCount;
        uint8_t kind = in.u8() % 4;
        uint8_t length = in.u8();
        uint32_t offset = in.u32();
        auto it = edited.find(file);
        if (it == edited.end()) {
            it = edited.emplace(file, Edited{pristine[file]}).first;
        }
        std::vector<uint8_t> &bytes = it->second.bytes;
        if (kind == 3) {
            it->second.removed = true;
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
    return edited;
}

void writeFolder(const std::map<size_t, Edited> &edited, Form form)
{
    for (size_t file = 0; file < kFileCount; ++file) {
        auto it = edited.find(file);
        bool aacs = inFolder(file, form) && !inFolder(file, Form::Folder);
        if (!inFolder(file, form) || (it == edited.end() && !aacs)) {
            continue;
        }
        touched[file] = true;
        if (it != edited.end() && it->second.removed) {
            fs::remove(discDir / kFiles[file]);
        } else {
            writeFile(discDir / kFiles[file], it != edited.end() ? it->second.bytes : pristine[file]);
        }
    }
}

// The pristine image with the edited head, then each edited file's bytes
// put over its own.
void writeImage(const std::map<size_t, Edited> &edited)
{
    std::vector<uint8_t> image = pristineImage;
    auto put = [&image](size_t file, const Edited &e) {
        std::vector<uint8_t> bytes = e.removed ? std::vector<uint8_t>() : e.bytes;
        bytes.resize(pristine[file].size(), 0);
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(extent[file]));
    };
    auto head = edited.find(kFileCount - 1);
    if (head != edited.end() && extent[head->first] != SIZE_MAX) {
        put(head->first, head->second);
    }
    for (const auto &[file, e] : edited) {
        if (file != kFileCount - 1 && extent[file] != SIZE_MAX) {
            put(file, e);
        }
    }
    writeFile(imagePath, image);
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
    // libbluray loads libaacs for the encrypted folder (where it is
    // installed) and unloads it with the disc: kept loaded, its own leaks
    // carry its name for lsan.supp.
    dlopen("libaacs.so.0", RTLD_NOW | RTLD_NODELETE);
    char pattern[] = "/tmp/qo-disc-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::abort();
    }
    work = pattern;
    discDir = work / "disc";
    imagePath = work / "disc.iso";
    mkdisc::writeDisc(fuzz::discOfRealSize(), discDir);
    writeFile(discDir / BDMV_META_DL_FOLDER "bdmt_eng.xml",
              {'<', '?', 'x', 'm', 'l', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n', '=', '"', '1',
               '.', '0', '"', '?', '>', '<', 'd', 'i', 's', 'c', 'l', 'i', 'b', '/', '>'});
    std::string command =
        "genisoimage -quiet -udf -o '" + imagePath.string() + "' '" + discDir.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) == 0) {
        pristineImage = readFile(imagePath);
    }
    for (size_t i = 0; i < kFileCount; ++i) {
        pristine[i] = inFolder(i, Form::Folder) ? readFile(discDir / kFiles[i]) : std::vector<uint8_t>(64, 0x5A);
        extent[i] = SIZE_MAX;
        auto at = pristine[i].empty() || !inFolder(i, Form::Folder)
                      ? pristineImage.end()
                      : std::search(pristineImage.begin(), pristineImage.end(), pristine[i].begin(), pristine[i].end());
        if (at != pristineImage.end()) {
            extent[i] = static_cast<size_t>(at - pristineImage.begin());
        }
    }
    size_t head = std::min(kImageHeadBytes, pristineImage.size());
    size_t headIndex = kFileCount - 1;
    pristine[headIndex].assign(pristineImage.begin(), pristineImage.begin() + static_cast<std::ptrdiff_t>(head));
    extent[headIndex] = head > 0 ? 0 : SIZE_MAX;
    std::atexit([] { fs::remove_all(work); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    uint8_t form = in.u8();
    QO_S64 seekMs = static_cast<QO_S64>(in.u8()) * 1000;
    Form disc = static_cast<Form>((form >> 1) % 3);
    if (disc == Form::Image && pristineImage.empty()) {
        disc = Form::Folder;
    }
    std::map<size_t, Edited> edited = readEdits(in);
    if (disc == Form::Image) {
        writeImage(edited);
    } else {
        writeFolder(edited, disc);
    }
    std::string path = disc == Form::Image ? imagePath.string() : discDir.string();
    play("bluray:" + path + ((form & 1) ? "?playlist=1" : "?"), seekMs);
    restore();
    return 0;
}
