// SPDX-License-Identifier: LGPL-2.1-or-later
#include "encrypted_disc.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bdmv_places.h"
#include "standin_formats.h"
#include "standin_log.h"
#include "file_bytes.h"

namespace qo_decrypt {

namespace {

using qo_test::writeFile;

using qo_standin::Key;

constexpr Key kUnitKey = {0x51, 0x4f, 0x2d, 0x75, 0x6e, 0x69, 0x74, 0x2d,
                          0x6b, 0x65, 0x79, 0x2d, 0x30, 0x30, 0x30, 0x31};
constexpr Key kBdplusKey = {0x42, 0x44, 0x2b, 0x2d, 0x6c, 0x61, 0x79, 0x65,
                            0x72, 0x2d, 0x6b, 0x65, 0x79, 0x2d, 0x30, 0x31};
// Sixteen characters, because volumeId() copies a whole Key from it; a shorter text would be read
// past its end.
constexpr std::string_view kVolumeId = "QO-STANDIN-VOL01";
constexpr uint32_t kBdplusGeneration = 3;
constexpr uint32_t kBdplusDate = 20240101;

constexpr const char *kVariableAacs = "LIBAACS_PATH";
constexpr const char *kVariableBdplus = "LIBBDPLUS_PATH";
constexpr std::string_view kLibrarySuffix = ".so.0";

std::string hex(const uint8_t *bytes, size_t size)
{
    return qo_test::hexText(bytes, size, qo_test::HexCase::Lower);
}

// For a refused volume the prefix overwrites as many leading characters as it has, so the length
// stays the same. bdplus_init compares exactly those first bytes and returns null on a match.
Key volumeId(const Protection &protection)
{
    std::string id(kVolumeId);
    if (protection.bdplusRefused) {
        id.replace(0, qo_standin::kRefusedVolumePrefix.size(), qo_standin::kRefusedVolumePrefix);
    }
    Key key{};
    std::copy_n(id.begin(), key.size(), key.begin());
    return key;
}

std::string unitKeyFile(const Protection &protection)
{
    const Key vid = volumeId(protection);
    std::ostringstream text;
    text << qo_standin::kAacsMagic << '\n'
         << qo_standin::kAacsKey << ' ' << hex(kUnitKey.data(), kUnitKey.size()) << '\n'
         << qo_standin::kAacsNeedsDrive << ' ' << (protection.needsDrive ? 1 : 0) << '\n'
         << qo_standin::kAacsOutcome << ' ' << int(protection.outcome) << '\n'
         << qo_standin::kAacsVolumeId << ' ' << hex(vid.data(), vid.size()) << '\n';
    return text.str();
}

// A media key block of one type-and-version record.
std::string mediaKeyBlock(uint32_t version)
{
    // Byte 0 is the record type readMkbVersion() insists on, and bytes 1 to 3 hold the record
    // length, 0x00000C = 12. The version follows big-endian in bytes 8 to 11: 77 becomes 00 00 00
    // 4D.
    const uint8_t record[12] = {0x10,
                                0x00,
                                0x00,
                                0x0C,
                                0x00,
                                0x03,
                                0x10,
                                0x03,
                                uint8_t(version >> 24),
                                uint8_t(version >> 16),
                                uint8_t(version >> 8),
                                uint8_t(version)};
    return std::string(reinterpret_cast<const char *>(record), sizeof record);
}

// A content certificate's first bytes: type 0, the certificate ID at 14.
std::string contentCertificate()
{
    // Six bytes replace six, so the size stays 32, above the 20 that readCertificate() needs.
    std::string bytes(32, '\0');
    bytes.replace(14, 6, "QOCERT");
    return bytes;
}

std::string svmFile()
{
    std::ostringstream text;
    text << qo_standin::kBdplusMagic << '\n'
         << qo_standin::kBdplusKey << ' ' << hex(kBdplusKey.data(), kBdplusKey.size()) << '\n'
         << qo_standin::kBdplusGeneration << ' ' << kBdplusGeneration << '\n'
         << qo_standin::kBdplusDate << ' ' << kBdplusDate << '\n';
    return text.str();
}

// The reverse of what libbluray and the stand-ins do on reading: the BD+
// layer first, then the marks and the AACS layer.
void encryptUnit(uint8_t *unit, uint32_t clip, uint64_t firstPacket, bool bdplus)
{
    for (size_t p = 0; p < qo_standin::kUnitPackets; ++p) {
        uint8_t *packet = unit + p * qo_standin::kPacketBytes;
        // Decryption clears these bits in every packet, so a packet that had them beforehand would
        // not come back as it was. The exception leaves the units already written encrypted.
        if (packet[0] & qo_standin::kCopyPermissionBits) {
            throw std::runtime_error("a clip packet already carries copy-permission bits");
        }
        // Scrambled before the mark is set, because on reading the mark is cleared before
        // bdplus_fixup sees the packet. The packet number counts from the start of the clip, as
        // bdplus_fixup derives it from its file position.
        if (bdplus) {
            qo_standin::bdplusScramble(kBdplusKey, clip, firstPacket + p, packet);
        }
        packet[0] |= qo_standin::kCopyPermissionBits;
    }
    qo_standin::aacsScramble(kUnitKey, unit);
}

void encryptClip(const fs::path &m2ts, bool bdplus)
{
    // The clip number comes from the file name, so 00001.m2ts is clip 1. It feeds the BD+
    // scrambling and must match the number given to bdplus_m2ts; a name that does not start with a
    // number throws.
    const uint32_t clip = uint32_t(std::stoul(m2ts.stem().string()));
    // Opening for both input and output keeps the contents, so the clip is rewritten in place.
    std::fstream file(m2ts, std::ios::binary | std::ios::in | std::ios::out);
    if (!file) {
        throw std::runtime_error("cannot open " + m2ts.string());
    }
    std::vector<uint8_t> unit(qo_standin::kUnitBytes);
    auto *bytes = reinterpret_cast<char *>(unit.data());
    // With 32 packets of 192 bytes to a unit, the second pass would start at byte 6144 and pass
    // 6144 / 192 = 32 as its first packet.
    for (uint64_t at = 0;; at += unit.size()) {
        file.seekg(std::streamoff(at));
        if (!file.read(bytes, std::streamsize(unit.size()))) {
            break; // a partial last unit stays clear, as libbluray reads whole units only
        }
        encryptUnit(unit.data(), clip, at / qo_standin::kPacketBytes, bdplus);
        // The read moved the position past the unit, so it is set back to overwrite the same
        // bytes. The seeks also provide the repositioning a file stream needs when it switches
        // between reading and writing.
        file.seekp(std::streamoff(at));
        if (!file.write(bytes, std::streamsize(unit.size()))) {
            throw std::runtime_error("cannot write " + m2ts.string());
        }
    }
}

std::string withoutLibrarySuffix(std::string file)
{
    // The comparison with <= also rejects a name that is nothing but the suffix. For example,
    // dir/libaacs.so.0 becomes dir/libaacs.
    if (file.size() <= kLibrarySuffix.size() || !file.ends_with(kLibrarySuffix)) {
        throw std::logic_error("a stand-in's file name must end in .so.0: " + file);
    }
    file.resize(file.size() - kLibrarySuffix.size());
    return file;
}

} // namespace

std::string describe(const Protection &protection)
{
    // A refusal is mentioned only along with BD+. A disc with outcome 0, a drive-bound key and BD+
    // reads "AACS outcome 0, key needs the drive, BD+".
    std::string out = "AACS outcome " + std::to_string(int(protection.outcome));
    if (protection.needsDrive) {
        out += ", key needs the drive";
    }
    if (protection.bdplus) {
        out += protection.bdplusRefused ? ", BD+ refused" : ", BD+";
    }
    return out;
}

// Changes the disc directory itself and must run on clear clips; encryptedCopy() is the way to
// keep the original.
void encryptDisc(const fs::path &disc, const Protection &protection)
{
    writeFile(disc / BDMV_AACS_UNIT_KEY_FILE, unitKeyFile(protection));
    writeFile(disc / BDMV_AACS_MKB_FILE, mediaKeyBlock(protection.mkbVersion));
    writeFile(disc / BDMV_AACS_CERTIFICATE_FILE, contentCertificate());
    if (protection.bdplus) {
        writeFile(disc / BDMV_BDSVM_CODE_FILE, svmFile());
    }
    // Looks only at files directly in the stream directory, not in its subdirectories, and the
    // extension must be lower case.
    for (const auto &entry : fs::directory_iterator(disc / BDMV_STREAM_DIR)) {
        if (entry.is_regular_file() && entry.path().extension() == ".m2ts") {
            encryptClip(entry.path(), protection.bdplus);
        }
    }
}

void encryptedCopy(const fs::path &plain, const fs::path &to, const Protection &protection)
{
    // Files left at the target would make the copy fail, since no overwrite option is given, or
    // would stay behind on the new disc.
    fs::remove_all(to);
    fs::copy(plain, to, fs::copy_options::recursive);
    encryptDisc(to, protection);
}

std::string libaacsPathValue()
{
    return withoutLibrarySuffix(QO_STANDIN_AACS_FILE);
}

std::string libbdplusPathValue(BdplusLibrary library)
{
    return withoutLibrarySuffix(library == BdplusLibrary::Rooted ? QO_STANDIN_BDPLUS_ROOTED_FILE
                                                                 : QO_STANDIN_BDPLUS_FILE);
}

std::optional<std::string> LogEntry::field(const std::string &name) const
{
    // An absent field gives nullopt, which keeps it apart from a field logged with an empty value.
    auto found = fields.find(name);
    return found == fields.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::vector<LogEntry> DecryptLog::entries() const
{
    std::vector<LogEntry> out;
    // If no log was written the stream fails to open, the loop does not run and the result is
    // empty.
    std::ifstream in(file_);
    for (std::string line; std::getline(in, line);) {
        std::istringstream parts(line);
        LogEntry entry;
        // The text up to the first tab is the call and the rest are fields: "aacs_close", tab,
        // "failed_units=0" gives the call aacs_close with failed_units mapped to 0.
        std::getline(parts, entry.call, '\t');
        for (std::string part; std::getline(parts, part, '\t');) {
            // Splits at the first equals sign only, so a value may contain more of them. A part
            // without one is skipped, and a repeated name keeps its last value.
            const size_t equals = part.find('=');
            if (equals != std::string::npos) {
                entry.fields[part.substr(0, equals)] = part.substr(equals + 1);
            }
        }
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<LogEntry> DecryptLog::calls(std::string_view call) const
{
    std::vector<LogEntry> out;
    // Reads the log file afresh on each call, so lines added since the last look are included. The
    // entries are a temporary list, which is why matches can be moved out.
    for (auto &entry : entries()) {
        if (entry.call == call) {
            out.push_back(std::move(entry));
        }
    }
    return out;
}

void DecryptLog::clear() const
{
    // The error code overload keeps a log that cannot be removed from throwing.
    std::error_code ignored;
    fs::remove(file_, ignored);
}

StandinEnvironment::StandinEnvironment(const fs::path &logFile, BdplusLibrary bdplus) : log_(logFile)
{
    const std::map<std::string, std::string> values = {{kVariableAacs, libaacsPathValue()},
                                                       {kVariableBdplus, libbdplusPathValue(bdplus)},
                                                       {qo_standin::kLogVariable, logFile.string()}};
    for (const auto &[name, value] : values) {
        const char *before = std::getenv(name.c_str());
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // Unset is kept apart from empty so that the destructor can restore either.
        saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
}

StandinEnvironment::~StandinEnvironment()
{
    for (const auto &[name, before] : saved_) {
        if (before) {
            setenv(name.c_str(), before->c_str(), 1);
        } else {
            // A variable that did not exist before is removed; setting it to an empty string would
            // leave it defined.
            unsetenv(name.c_str());
        }
    }
}

std::vector<std::string> StandinEnvironment::assignments() const
{
    std::vector<std::string> out;
    // saved_ supplies only the names. The values are those now in the environment, which the
    // constructor set, and not the saved ones.
    for (const auto &entry : saved_) {
        out.push_back(entry.first + "=" + std::getenv(entry.first.c_str()));
    }
    return out;
}

} // namespace qo_decrypt
