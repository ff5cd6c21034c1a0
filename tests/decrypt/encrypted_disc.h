// Test discs encrypted for the decryption stand-ins (libaacs and libbdplus of
// our own, built in this folder), and the environment that makes libbluray
// load those stand-ins instead of any installed library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo_decrypt {

namespace fs = std::filesystem;

// libaacs's error codes, as bd_get_disc_info reports them (aacs_error_code).
enum class AacsOutcome : int {
    Success = 0,
    CorruptDisc = -1,
    NoConfig = -2,
    NoProcessingKey = -3,
    NoCertificate = -4,
    CertificateRevoked = -5,
    DriveFailed = -6
};

struct Protection {
    AacsOutcome outcome = AacsOutcome::Success; // what aacs_open_device answers once the files are read
    bool needsDrive = false;                    // a drive-derived key: DriveFailed unless the device path names a file
    bool bdplus = false;                        // also BDSVM/00000.svm and the BD+ layer on the clips
    bool bdplusRefused = false;                 // bdplus_init refuses the disc: BD+ detected, not handled
    uint32_t mkbVersion = 68;                   // bd_get_disc_info's aacs_mkbv
};

std::string describe(const Protection &protection); // a few words, for test names and messages

// Encrypts the disc folder in place: writes AACS/ (and BDSVM/) and scrambles
// every whole unit of BDMV/STREAM/*.m2ts, setting its copy-permission bits.
// Throws when a file cannot be read or written, or a clip is already marked.
void encryptDisc(const fs::path &disc, const Protection &protection);

// A copy of the plain disc folder at `to`, encrypted.
void encryptedCopy(const fs::path &plain, const fs::path &to, const Protection &protection);

// Which BD+ stand-in: one with bdplus_set_fopen, as libbdplus is today
// (libbluray passes it no disc root and hands it its file layer), or one
// without, as libbdplus was before (libbluray passes it the disc root of a
// mounted disc, none for an image, and the stand-in reads the disc there).
enum class BdplusLibrary { WithFileLayer, Rooted };

// The values of LIBAACS_PATH and LIBBDPLUS_PATH that load the stand-ins:
// their file names without the ".so.0" libbluray appends (dl_dlopen).
std::string libaacsPathValue();
std::string libbdplusPathValue(BdplusLibrary library = BdplusLibrary::WithFileLayer);

// One line of the stand-ins' log: the call, then its named fields. The calls:
//   aacs_init; aacs_set_fopen callback; aacs_register_file callback;
//   aacs_open_device device keyfile callback (device and keyfile as given,
//     NULL for a null pointer); aacs_file path opened read size (one per
//     file read through the callback); aacs_open_device_result result
//     mkb_version; aacs_select_title title; aacs_get_vid; aacs_get_mk;
//   aacs_close decrypted_units failed_units;
//   bdplus_init root config vid refused; bdplus_set_fopen callback;
//   bdplus_file path opened read size; bdplus_set_mk mk; bdplus_start;
//   bdplus_event event param1 param2; bdplus_mmap region memory;
//   bdplus_psr registers read write; bdplus_m2ts clip ready;
//   bdplus_m2ts_close clip fixed_packets; bdplus_free.
struct LogEntry {
    std::string call;
    std::map<std::string, std::string> fields;

    // The field's value ("NULL" for a null pointer); nullopt when absent.
    std::optional<std::string> field(const std::string &name) const;
};

class DecryptLog {
public:
    explicit DecryptLog(fs::path file) : file_(std::move(file)) {}

    const fs::path &file() const { return file_; }
    std::vector<LogEntry> entries() const; // none when the file is missing
    std::vector<LogEntry> calls(std::string_view call) const;
    void clear() const;

private:
    fs::path file_;
};

// Sets LIBAACS_PATH, LIBBDPLUS_PATH and QO_DECRYPT_LOG in this process for
// its lifetime (libbluray reads them at every disc open; child processes
// inherit them) and puts back what was there before.
class StandinEnvironment {
public:
    explicit StandinEnvironment(const fs::path &logFile, BdplusLibrary bdplus = BdplusLibrary::WithFileLayer);
    ~StandinEnvironment();
    StandinEnvironment(const StandinEnvironment &) = delete;
    StandinEnvironment &operator=(const StandinEnvironment &) = delete;

    const DecryptLog &log() const { return log_; }
    // NAME=value for each variable, for a child given an environment of its own.
    std::vector<std::string> assignments() const;

private:
    DecryptLog log_;
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace qo_decrypt
