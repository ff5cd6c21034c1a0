// SPDX-License-Identifier: LGPL-2.1-or-later
// Test discs encrypted as real AACS discs are, for Debian's libaacs itself:
// AACS/Unit_Key_RO.inf in the layout libaacs 0.11 parses, the media key
// block and CPS unit files its ordinary paths read,
// every aligned unit of the clips AES-128 encrypted with copy-permission
// bits set; and the KEYDB.cfg that gives libaacs the unit keys, in a
// configuration home of the test's own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qo_aacs {

namespace fs = std::filesystem;

using Key = std::array<uint8_t, 16>;
using DiscId = std::array<uint8_t, 20>; // SHA-1 of Unit_Key_RO.inf

struct Layout {
    unsigned cpsUnits = 1;    // unit keys in Unit_Key_RO.inf
    unsigned clipsUnit = 0;   // the CPS unit (from 0) whose key encrypts every clip, and the titles'
    bool cpsUnitFiles = true; // AACS/CPSUnit0000N.cci, which tell libaacs the units are encrypted
    uint32_t mkbVersion = 72; // the media key block's version
    uint8_t keySeed = 1;      // different seeds give different unit keys
    int64_t strayUnit = -1;   // this unit of each clip (from 0) encrypted with a key of no CPS unit
};

struct EncryptedDisc {
    DiscId discId{};
    std::vector<Key> unitKeys; // one per CPS unit
};

// Encrypts the disc folder in place; throws when a file cannot be read or
// written, or a clip packet already carries copy-permission bits.
EncryptedDisc encryptForLibaacs(const fs::path &disc, const Layout &layout = {});

// The disc ID as bd_info shows it: 40 upper-case hex digits.
std::string discIdText(const DiscId &id);

// The unit keys with one changed: a key that decrypts nothing.
std::vector<Key> withWrongKey(std::vector<Key> keys, size_t which);

// libaacs's configuration for one test: XDG_CONFIG_HOME, XDG_CONFIG_DIRS
// and XDG_CACHE_HOME in a scratch folder (so neither the user's nor the
// system's keys, nor libaacs's cache, take part), LIBAACS_PATH and
// LIBBDPLUS_PATH unset so that libbluray loads the installed libaacs; all
// put back as they were when the object goes. Child processes inherit it.
class LibaacsHome {
public:
    explicit LibaacsHome(const fs::path &scratch);
    ~LibaacsHome();
    LibaacsHome(const LibaacsHome &) = delete;
    LibaacsHome &operator=(const LibaacsHome &) = delete;

    // Writes aacs/KEYDB.cfg with one entry: the disc ID and its unit keys.
    void writeKeyDb(const DiscId &id, const std::vector<Key> &unitKeys) const;
    void removeKeyDb() const;
    const fs::path &configHome() const { return config_; }

private:
    fs::path config_, system_, cache_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// What KEYDB.cfg holds for a disc: its unit keys, nothing, an entry for
// another disc, or its keys with one wrong.
enum class Keys { Right, None, OtherDisc, WrongKey };

// One way a disc meets libaacs, for the plug-in's and qohost's tests.
struct KeyCase {
    const char *name; // letters, digits and '-'
    Layout layout;
    Keys keys;
    size_t wrongKey = 0;                // with Keys::WrongKey: the CPS unit whose key is wrong
    const char *refusal = nullptr;      // the start of the file layer's reason; nullptr: it plays
    const char *qohostReason = nullptr; // the start of qohost's reason
};

inline void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

// Every case: two that play, five that cannot be decrypted.
extern const std::vector<KeyCase> kKeyCases;

// Writes (or removes) KEYDB.cfg for the disc as keys says.
void writeKeysFor(const LibaacsHome &home, const EncryptedDisc &disc, Keys keys, size_t wrongKey = 0);

// Whether libbluray's AACS library here is the real libaacs (the tests of
// it skip where Debian's libaacs0 is not installed).
bool libaacsInstalled();

} // namespace qo_aacs
