// SPDX-License-Identifier: LGPL-2.1-or-later
#include "aacs_disc.h"
#include "file_bytes.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <openssl/evp.h>

namespace qo_aacs {

namespace {

using qo_test::writeFile;

constexpr size_t kUnitBytes = 6144;
constexpr size_t kPacketBytes = 192;
constexpr size_t kClearBytes = 16; // a unit's first bytes: the key's seed
constexpr uint8_t kCopyPermissionBits = 0xC0;
// libaacs's fixed IV for the CBC layer of every unit (aacs.c).
constexpr Key kUnitIv = {0x0B, 0xA0, 0xF8, 0xDD, 0xFE, 0xA6, 0x1F, 0xB3,
                         0xD8, 0xDF, 0x9F, 0x56, 0x6A, 0x05, 0x0F, 0x78};

// Unit_Key_RO.inf (unit_key.c): the unit key block's offset at 0; at 16 the
// application type, the number of BDMV folders and the SKB flag; at 20 the
// CPS units of first play and top menu and the number of titles, then
// 4 bytes a title (its CPS unit, from 1, in the last two). The block: the
// number of keys, then a 48-byte entry a key, its (VUK-encrypted) key in
// the first 16 bytes.
constexpr size_t kTitleMapAt = 20;
constexpr size_t kKeyBlockAt = 0x40;
constexpr size_t kKeyEntryBytes = 48;
constexpr unsigned kTitles = 2;
// libaacs parses the file only when it is longer than 2048 bytes, as every
// real one is.
constexpr size_t kUnitKeyFileBytes = 0x1000;

void put16(std::string &bytes, size_t at, unsigned value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

void put32(std::string &bytes, size_t at, uint32_t value)
{
    put16(bytes, at, value >> 16);
    put16(bytes, at + 2, value & 0xFFFF);
}

std::string unitKeyFile(const Layout &layout)
{
    std::string bytes(std::max(kUnitKeyFileBytes, kKeyBlockAt + kKeyEntryBytes * (layout.cpsUnits + 1)), '\0');
    put32(bytes, 0, kKeyBlockAt);
    bytes[16] = 1; // application type: BD-ROM movie
    bytes[17] = 1; // one BDMV folder
    put16(bytes, kTitleMapAt, 1);
    put16(bytes, kTitleMapAt + 2, 1);
    put16(bytes, kTitleMapAt + 4, kTitles);
    for (unsigned t = 0; t < kTitles; ++t) {
        put16(bytes, kTitleMapAt + 6 + 4 * t + 2, layout.clipsUnit + 1);
    }
    put16(bytes, kKeyBlockAt, layout.cpsUnits);
    for (unsigned k = 0; k < layout.cpsUnits; ++k) {
        // What the VUK would decrypt; libaacs takes the keys from KEYDB.cfg.
        for (size_t i = 0; i < 16; ++i) {
            bytes[kKeyBlockAt + kKeyEntryBytes * (k + 1) + i] = char(0xA0 + k + i);
        }
    }
    return bytes;
}

// A media key block (mkb.c) that libaacs reads whole and searches record
// by record (a type byte, a 3-byte length that counts the 4-byte header):
// type and version, the explicit subset-difference record (one subset, then
// the end mark), the media key data and the verify-media-key record. No
// processing key opens it, which is libaacs's ordinary failure for a disc
// it has no entry for.
std::string mediaKeyBlock(uint32_t version)
{
    std::string bytes(0x8000, '\0');
    size_t at = 0;
    auto record = [&](uint8_t type, size_t size) {
        bytes[at] = char(type);
        bytes[at + 1] = char(size >> 16);
        put16(bytes, at + 2, unsigned(size & 0xFFFF));
        size_t body = at + 4;
        at += size;
        return body;
    };
    size_t typeAndVersion = record(0x10, 12);
    put32(bytes, typeAndVersion, 0x00031003);
    put32(bytes, typeAndVersion + 4, version);
    size_t subsets = record(0x04, 16);
    put32(bytes, subsets + 1, 1);
    bytes[subsets + 5] = char(0xC0); // the end of the subsets
    size_t mediaKeyData = record(0x05, 20);
    bytes[mediaKeyData] = 0x11;
    size_t verify = record(0x81, 20);
    bytes[verify] = 0x22;
    return bytes;
}

// CPSUnit0000N.cci (cci.c): one entry, AACS basic CCI, its encryption
// plus flag clear, so the unit is encrypted. libaacs reads 2048 bytes.
std::string cpsUnitFile()
{
    std::string bytes(2048, '\0');
    put16(bytes, 0, 1);
    put16(bytes, 16, 0x0101);
    put16(bytes, 18, 0x0100);
    put16(bytes, 20, 0x84);
    bytes[22] = 0x03; // copy never, encryption plus 0
    put16(bytes, 24, kTitles);
    bytes[26] = char(0xC0); // both titles encrypted
    return bytes;
}

struct CipherContext {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

void aes(const EVP_CIPHER *cipher, const Key &key, const uint8_t *iv, const uint8_t *in, size_t size, uint8_t *out)
{
    CipherContext c;
    int written = 0, last = 0;
    if (c.ctx == nullptr || EVP_EncryptInit_ex(c.ctx, cipher, nullptr, key.data(), iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(c.ctx, 0) != 1 || EVP_EncryptUpdate(c.ctx, out, &written, in, int(size)) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, out + written, &last) != 1 || size_t(written + last) != size) {
        throw std::runtime_error("AES encryption failed");
    }
}

// The reverse of libaacs's decryption: the block key is the unit key's
// AES-128 encryption of the unit's clear first 16 bytes, XORed with them;
// the rest is AES-128-CBC under the block key with libaacs's IV.
void encryptUnit(const Key &unitKey, uint8_t *unit)
{
    for (size_t at = 0; at < kUnitBytes; at += kPacketBytes) {
        if (unit[at] & kCopyPermissionBits) {
            throw std::runtime_error("a clip packet already carries copy-permission bits");
        }
        unit[at] |= kCopyPermissionBits;
    }
    Key blockKey;
    aes(EVP_aes_128_ecb(), unitKey, nullptr, unit, kClearBytes, blockKey.data());
    for (size_t i = 0; i < blockKey.size(); ++i) {
        blockKey[i] ^= unit[i];
    }
    std::vector<uint8_t> clear(unit + kClearBytes, unit + kUnitBytes);
    aes(EVP_aes_128_cbc(), blockKey, kUnitIv.data(), clear.data(), clear.size(), unit + kClearBytes);
}

void encryptClip(const fs::path &m2ts, const Key &unitKey, int64_t strayUnit)
{
    Key strayKey = unitKey;
    strayKey[7] ^= 0xFF;
    std::fstream file(m2ts, std::ios::binary | std::ios::in | std::ios::out);
    if (!file) {
        throw std::runtime_error("cannot open " + m2ts.string());
    }
    std::vector<uint8_t> unit(kUnitBytes);
    auto *bytes = reinterpret_cast<char *>(unit.data());
    for (uint64_t at = 0;; at += kUnitBytes) {
        file.seekg(std::streamoff(at));
        if (!file.read(bytes, std::streamsize(kUnitBytes))) {
            break; // a partial last unit is never read
        }
        encryptUnit(int64_t(at / kUnitBytes) == strayUnit ? strayKey : unitKey, unit.data());
        file.seekp(std::streamoff(at));
        if (!file.write(bytes, std::streamsize(kUnitBytes))) {
            throw std::runtime_error("cannot write " + m2ts.string());
        }
    }
}

DiscId sha1(const std::string &bytes)
{
    DiscId id{};
    unsigned size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), id.data(), &size, EVP_sha1(), nullptr) != 1 || size != id.size()) {
        throw std::runtime_error("SHA-1 failed");
    }
    return id;
}

std::string hex(const uint8_t *bytes, size_t size)
{
    return qo_test::hexText(bytes, size, qo_test::HexCase::Upper);
}

// The variables a sanitized child (qohost) needs to leave libaacs's own
// leaks out: libaacs loaded before libbluray unloads it, so LeakSanitizer
// can name it, and the suppressions that name it.
std::map<std::string, std::optional<std::string>> sanitizerVariables()
{
    if (!QO_SANITIZED) {
        return {};
    }
    const char *asan = getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr && asan[0] != '\0' ? std::string(asan) + ":" : std::string();
    return {{"LD_PRELOAD", "libaacs.so.0"},
            {"ASAN_OPTIONS", options + "verify_asan_link_order=0"},
            {"LSAN_OPTIONS", "suppressions=" QO_LIBAACS_SUPPRESSIONS}};
}

} // namespace

EncryptedDisc encryptForLibaacs(const fs::path &disc, const Layout &layout)
{
    if (layout.cpsUnits == 0 || layout.clipsUnit >= layout.cpsUnits) {
        throw std::logic_error("the clips' CPS unit must be one of the disc's");
    }
    EncryptedDisc out;
    for (unsigned k = 0; k < layout.cpsUnits; ++k) {
        Key key;
        for (size_t i = 0; i < key.size(); ++i) {
            key[i] = uint8_t(layout.keySeed * 37 + k * 101 + i * 13 + 1);
        }
        out.unitKeys.push_back(key);
    }
    const std::string unitKeys = unitKeyFile(layout);
    out.discId = sha1(unitKeys);
    writeFile(disc / "AACS/Unit_Key_RO.inf", unitKeys);
    writeFile(disc / "AACS/MKB_RO.inf", mediaKeyBlock(layout.mkbVersion));
    if (layout.cpsUnitFiles) {
        for (unsigned k = 1; k <= layout.cpsUnits; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "AACS/CPSUnit%05u.cci", k);
            writeFile(disc / name, cpsUnitFile());
        }
    }
    for (const auto &entry : fs::directory_iterator(disc / "BDMV/STREAM")) {
        if (entry.is_regular_file() && entry.path().extension() == ".m2ts") {
            encryptClip(entry.path(), out.unitKeys[layout.clipsUnit], layout.strayUnit);
        }
    }
    return out;
}

std::string discIdText(const DiscId &id)
{
    return hex(id.data(), id.size());
}

std::vector<Key> withWrongKey(std::vector<Key> keys, size_t which)
{
    keys.at(which)[0] ^= 0x5A;
    keys.at(which)[15] ^= 0xA5;
    return keys;
}

LibaacsHome::LibaacsHome(const fs::path &scratch)
    : config_(scratch / "config"), system_(scratch / "system"), cache_(scratch / "cache")
{
    for (const fs::path &folder : {config_, system_, cache_}) {
        fs::create_directories(folder);
    }
    std::map<std::string, std::optional<std::string>> wanted = {
        {"XDG_CONFIG_HOME", config_.string()}, {"XDG_CONFIG_DIRS", system_.string()},
        {"XDG_CACHE_HOME", cache_.string()},   {"LIBAACS_PATH", std::nullopt},
        {"LIBBDPLUS_PATH", std::nullopt},
    };
    wanted.merge(sanitizerVariables());
    for (const auto &[name, value] : wanted) {
        const char *old = getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

LibaacsHome::~LibaacsHome()
{
    for (const auto &[name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

void LibaacsHome::writeKeyDb(const DiscId &id, const std::vector<Key> &unitKeys) const
{
    std::ostringstream entry;
    entry << "0x" << discIdText(id) << " = QO TEST DISC | D | 2026-01-01 | U |";
    for (size_t k = 0; k < unitKeys.size(); ++k) {
        entry << (k ? " |" : "") << ' ' << (k + 1) << "-0x" << hex(unitKeys[k].data(), unitKeys[k].size());
    }
    entry << " ; written by the test\n";
    writeFile(config_ / "aacs/KEYDB.cfg", entry.str());
}

void LibaacsHome::removeKeyDb() const
{
    fs::remove(config_ / "aacs/KEYDB.cfg");
}

const std::vector<KeyCase> kKeyCases = {
    {"one-CPS-unit", {}, Keys::Right},
    {"two-CPS-units-the-clips-in-the-second", {.cpsUnits = 2, .clipsUnit = 1}, Keys::Right},
    {"no-KEYDB",
     {},
     Keys::None,
     0,
     "AACS encrypted: libaacs has no configuration (aacs_error_code -2)",
     "AACS: libaacs found no configuration (libaacs error -2)"},
    {"KEYDB-for-another-disc",
     {},
     Keys::OtherDisc,
     0,
     "AACS encrypted: libaacs has no processing key for this disc (aacs_error_code -3)",
     "AACS: no processing key matches the disc's media key block (libaacs error -3)"},
    {"wrong-unit-key",
     {},
     Keys::WrongKey,
     0,
     "AACS encrypted: clip 00001 does not decrypt",
     "AACS: the disc's units do not decrypt with the key libaacs has"},
    {"wrong-key-for-one-of-two-CPS-units",
     {.cpsUnits = 2, .clipsUnit = 1},
     Keys::WrongKey,
     1,
     "AACS encrypted: clip 00001 does not decrypt",
     "AACS: the disc's units do not decrypt with the key libaacs has"},
    {"encrypted-units-without-CPS-unit-file",
     {.cpsUnitFiles = false},
     Keys::None,
     0,
     "AACS encrypted: clip 00001 does not decrypt",
     "AACS: the disc's units do not decrypt with the key libaacs has"},
};

void writeKeysFor(const LibaacsHome &home, const EncryptedDisc &disc, Keys keys, size_t wrongKey)
{
    home.removeKeyDb();
    switch (keys) {
    case Keys::Right:
        home.writeKeyDb(disc.discId, disc.unitKeys);
        break;
    case Keys::WrongKey:
        home.writeKeyDb(disc.discId, withWrongKey(disc.unitKeys, wrongKey));
        break;
    case Keys::OtherDisc: {
        DiscId other = disc.discId;
        other[19] ^= 1;
        home.writeKeyDb(other, disc.unitKeys);
        break;
    }
    case Keys::None:
        break;
    }
}

bool libaacsInstalled()
{
    // Kept loaded: libbluray's unloading it would leave LeakSanitizer
    // nothing to name what libaacs keeps.
    void *handle = dlopen("libaacs.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    bool real = handle != nullptr && dlsym(handle, "aacs_open_device") != nullptr;
    if (handle != nullptr && !real) {
        dlclose(handle);
    }
    return real;
}

} // namespace qo_aacs

// LeakSanitizer's suppressions for the test processes themselves, which
// start before any variable could name them.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libaacs.so\nleak:libgcrypt.so\n";
}
