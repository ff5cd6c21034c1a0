// SPDX-License-Identifier: LGPL-2.1-or-later
// A stand-in for libaacs, loaded by libbluray through LIBAACS_PATH in tests
// only. It reads its files through libbluray's callback, records each call
// (standin_log.h) and undoes the AACS layer of standin_formats.h.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>

#include "bdmv_places.h"
#include "callback_file.h"
#include "standin_formats.h"
#include "standin_log.h"

using namespace qo_standin;

namespace {

// libaacs's error codes.
constexpr int kSuccess = 0;
constexpr int kCorruptDisc = -1;
constexpr int kDriveFailed = -6;

constexpr const char *kUnitKeyFile = BDMV_AACS_UNIT_KEY_FILE;
constexpr const char *kMediaKeyBlock = BDMV_AACS_MKB_FILE;
constexpr const char *kContentCertificate = BDMV_AACS_CERTIFICATE_FILE;

// State of one handle: aacs_init creates it, aacs_set_fopen supplies the file callback,
// aacs_open_device fills the rest and aacs_close frees it. Only a fully successful open sets
// opened, which decryption and the data getters require.
struct Aacs {
    FileCallback files;
    bool opened = false;
    AacsKeyFile keyFile;
    uint32_t mkbVersion = 0;
    uint8_t discId[20] = {};
    Key mediaKey{};
    uint8_t certificateId[6] = {};
    long long decryptedUnits = 0;
    long long failedUnits = 0;
};

// Logs failed attempts too: a file the callback could not open appears with opened and read false
// and size -1.
void logFile(const char *path, const CallbackFile &file)
{
    LogLine("aacs_file")
        .text("path", path)
        .flag("opened", file.opened())
        .flag("read", file.read())
        .number("size", file.fileSize());
}

// The MKB's type-and-version record: version in bytes 8 to 11.
bool readMkbVersion(Aacs &aacs)
{
    CallbackFile mkb(aacs.files, kMediaKeyBlock);
    logFile(kMediaKeyBlock, mkb);
    // The version ends at byte 11, so 12 bytes are the least that can be read. A shorter file or
    // another record type leaves mkbVersion at 0.
    if (mkb.size() < 12 || mkb.bytes()[0] != 0x10) {
        return false;
    }
    const uint8_t *v = mkb.bytes() + 8;
    // Big-endian: bytes 00 00 00 4D give 77. Each byte is widened to uint32_t first, because
    // shifting a promoted int left by 24 could reach the sign bit.
    aacs.mkbVersion = uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | v[3];
    return true;
}

// The content certificate is optional here; its ID lies at bytes 14 to 19.
void readCertificate(Aacs &aacs)
{
    CallbackFile certificate(aacs.files, kContentCertificate);
    logFile(kContentCertificate, certificate);
    // 20 is offset 14 plus the six ID bytes. A missing or shorter file leaves the ID all zero and
    // does not fail the open.
    if (certificate.size() >= 20) {
        std::memcpy(aacs.certificateId, certificate.bytes() + 14, sizeof aacs.certificateId);
    }
}

bool readUnitKeys(Aacs &aacs)
{
    CallbackFile unitKeys(aacs.files, kUnitKeyFile);
    logFile(kUnitKeyFile, unitKeys);
    // read() is tested first, so the parser only sees a file that was loaded whole.
    return unitKeys.read() && parseAacsKeyFile(headerText(unitKeys.bytes(), unitKeys.size()), aacs.keyFile);
}

// What a drive-derived key needs: a device path that names something.
bool driveReachable(const char *device)
{
    // Only asks whether the path exists; the device itself is not opened or queried.
    struct stat st;
    return device != nullptr && stat(device, &st) == 0;
}

int openDisc(Aacs &aacs, const char *device)
{
    // The checks run left to right and stop at the first failure, so with a bad unit key file the
    // MKB is neither read nor logged.
    if (!aacs.files.present() || !readUnitKeys(aacs) || !readMkbVersion(aacs)) {
        return kCorruptDisc;
    }
    readCertificate(aacs);
    // Tested before the scripted outcome: a key file that needs the drive answers -6 without one,
    // whatever outcome it names.
    if (aacs.keyFile.needsDrive && !driveReachable(device)) {
        return kDriveFailed;
    }
    // A scripted failure returns here with opened still false, but mkbVersion is already set and
    // can still be reported.
    if (aacs.keyFile.outcome != kSuccess) {
        return aacs.keyFile.outcome;
    }
    // Test values derived from the key file, so that they differ from their sources yet stay
    // predictable: key byte 0x51 gives media key byte 0x51 ^ 0xA5 = 0xF4. Bytes of discId beyond
    // the key's length stay zero.
    for (size_t i = 0; i < aacs.mediaKey.size(); ++i) {
        aacs.mediaKey[i] = aacs.keyFile.key[i] ^ 0xA5;
        aacs.discId[i] = aacs.keyFile.volumeId[i] ^ 0x5A;
    }
    aacs.opened = true;
    return kSuccess;
}

bool transportSynced(const uint8_t *unit)
{
    // Each packet has a 4-byte header before the transport stream sync byte 0x47, hence offset 4.
    // Checking every packet of the unit is how a wrong key is noticed.
    for (size_t p = 0; p < kUnitPackets; ++p) {
        if (unit[p * kPacketBytes + 4] != 0x47) {
            return false;
        }
    }
    return true;
}

} // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT void *aacs_init(void) noexcept
{
    LogLine("aacs_init");
    // The nothrow form reports lack of memory as a null handle; an exception could not leave this
    // noexcept function.
    return new (std::nothrow) Aacs{};
}

STANDIN_EXPORT void aacs_set_fopen(void *handle, void *fileHandle, void *open) noexcept
{
    LogLine("aacs_set_fopen").flag("callback", open != nullptr);
    if (handle != nullptr) {
        // Must come before aacs_open_device, which answers kCorruptDisc while no callback is
        // present.
        static_cast<Aacs *>(handle)->files = FileCallback{fileHandle, open};
    }
}

// Called by libbluray only when the application replaced its file layer
// globally (bd_register_file); recorded, not used.
STANDIN_EXPORT void aacs_register_file(void *open) noexcept
{
    LogLine("aacs_register_file").flag("callback", open != nullptr);
}

STANDIN_EXPORT int aacs_open_device(void *handle, const char *device, const char *keyfile) noexcept
{
    auto *aacs = static_cast<Aacs *>(handle);
    if (aacs == nullptr) {
        return kCorruptDisc;
    }
    LogLine("aacs_open_device").text("device", device).text("keyfile", keyfile).flag("callback", aacs->files.present());
    const int result = openDisc(*aacs, device);
    // Logged for failed opens too. The version is 0 if the open stopped before the MKB was read.
    LogLine("aacs_open_device_result").number("result", result).number("mkb_version", aacs->mkbVersion);
    return result;
}

STANDIN_EXPORT void aacs_close(void *handle) noexcept
{
    auto *aacs = static_cast<Aacs *>(handle);
    if (aacs != nullptr) {
        LogLine("aacs_close").number("decrypted_units", aacs->decryptedUnits).number("failed_units", aacs->failedUnits);
    }
    delete aacs;
}

// 1 when the unit is clear (now or already), 0 when it cannot be decrypted;
// a failed unit is left as it was.
STANDIN_EXPORT int aacs_decrypt_unit(void *handle, uint8_t *unit) noexcept
{
    auto *aacs = static_cast<Aacs *>(handle);
    // The bits in the first packet's first byte mark an encrypted unit. A clear unit is accepted
    // before the handle is looked at, so it succeeds even when no disc was opened.
    if (!(unit[0] & kCopyPermissionBits)) {
        return 1;
    }
    // The work is done on a copy, and the caller's buffer is overwritten only once the sync check
    // has passed.
    uint8_t clear[kUnitBytes];
    std::memcpy(clear, unit, kUnitBytes);
    if (aacs == nullptr || !aacs->opened) {
        return 0;
    }
    // The same call that encryptUnit makes in encrypted_disc.cpp: applying it a second time with
    // the same key takes the layer off.
    aacsScramble(aacs->keyFile.key, clear);
    if (!transportSynced(clear)) {
        ++aacs->failedUnits;
        return 0;
    }
    // The marks were set in every packet before the layer was applied, so they can be cleared only
    // after it is removed.
    for (size_t p = 0; p < kUnitPackets; ++p) {
        clear[p * kPacketBytes] &= uint8_t(~kCopyPermissionBits);
    }
    std::memcpy(unit, clear, kUnitBytes);
    ++aacs->decryptedUnits;
    return 1;
}

STANDIN_EXPORT void aacs_select_title(void *handle, uint32_t title) noexcept
{
    (void)handle;
    LogLine("aacs_select_title").number("title", title);
}

STANDIN_EXPORT uint32_t aacs_get_mkb_version(void *handle) noexcept
{
    // Not tied to opened: after an open that failed later than the MKB, the version read is still
    // returned.
    return handle != nullptr ? static_cast<Aacs *>(handle)->mkbVersion : 0;
}

// The data getters answer NULL until the disc opened, as libaacs does.
template <typename Field> const uint8_t *openedData(void *handle, Field field) noexcept
{
    // field runs only on an opened disc. The pointer it returns leads into the Aacs object, so it
    // is valid only until aacs_close.
    auto *aacs = static_cast<Aacs *>(handle);
    return aacs != nullptr && aacs->opened ? field(*aacs) : nullptr;
}

STANDIN_EXPORT const uint8_t *aacs_get_disc_id(void *handle) noexcept
{
    return openedData(handle, [](Aacs &a) { return a.discId; });
}

STANDIN_EXPORT const uint8_t *aacs_get_vid(void *handle) noexcept
{
    LogLine("aacs_get_vid");
    return openedData(handle, [](Aacs &a) { return a.keyFile.volumeId.data(); });
}

STANDIN_EXPORT const uint8_t *aacs_get_mk(void *handle) noexcept
{
    LogLine("aacs_get_mk");
    return openedData(handle, [](Aacs &a) { return a.mediaKey.data(); });
}

STANDIN_EXPORT const uint8_t *aacs_get_content_cert_id(void *handle) noexcept
{
    return openedData(handle, [](Aacs &a) { return a.certificateId; });
}

STANDIN_EXPORT int aacs_get_bus_encryption(void *handle) noexcept
{
    (void)handle;
    return 0;
}
