// SPDX-License-Identifier: LGPL-2.1-or-later
#include "disc_protection.h"

#include <cstdio>
#include <sstream>

#include "filelayer/protection.h"

namespace qohost {

namespace {

using nlohmann::json;

// Where libaacs looks for its keys and certificates: KEYDB.cfg in the
// user's and the system's configuration folders, as libaacs finds them.
std::string keysFile()
{
    // The result is a noun phrase without a closing stop, because callers set it after words such
    // as "put " or "add a host certificate to " and may add the disc ID behind it.
    char user[256], system[256];
    guardAacsKeyFolders(user, sizeof user, system, sizeof system);
    return "KEYDB.cfg, libaacs's keys file, in " + std::string(user) + " (or " + system + " for every user)";
}

// One row of advice for a libaacs error. Where inKeysFile is set, the remedy must end in a space,
// as the keys file's description is joined straight on; otherwise it must be complete in itself.
struct AacsError {
    int code;
    const char *reason;
    const char *remedy;
    bool inKeysFile; // the remedy goes into libaacs's keys file
};

// libbluray's aacs_error_code: libaacs's answer to the disc.
const AacsError kAacsErrors[] = {
    {BD_AACS_CORRUPTED_DISC, "the disc's AACS files are missing or damaged", "copy the disc again, AACS/ included",
     false},
    {BD_AACS_NO_CONFIG, "libaacs found no configuration", "put ", true},
    {BD_AACS_NO_PK, "no processing key matches the disc's media key block",
     "add a processing key for it (or the disc's VUK) to ", true},
    {BD_AACS_NO_CERT, "no valid host certificate, which the drive needs", "add a host certificate to ", true},
    {BD_AACS_CERT_REVOKED, "the disc revokes every host certificate", "add a newer host certificate to ", true},
    {BD_AACS_MMC_FAILED, "the drive did not authenticate, so a key derived from it cannot be read",
     "play the disc in its drive, or add the disc's VUK to ", true},
};

// nullptr means that the code has no row. Callers then fall back on the bare number, so an
// unfamiliar libaacs error is still reported.
const AacsError *aacsError(int code)
{
    for (const AacsError &error : kAacsErrors) {
        if (error.code == code) {
            return &error;
        }
    }
    return nullptr;
}

// The disc's entry in KEYDB.cfg starts with its ID.
std::string discIdNote(const DiscProtection &p)
{
    return p.discId.empty() ? "" : " (disc ID " + p.discId + ")";
}

// Words the reason for a disc already known not to decrypt. The order matters: without libaacs an
// error code says nothing, and units that fail to decrypt can go with a libaacs that reported
// success, so both cases are settled before the code is looked up.
std::string aacsReason(const DiscProtection &p)
{
    if (!p.libaacsFound) {
        return "AACS: no decryption library found; install libaacs (Debian's libaacs0) and " + keysFile();
    }
    if (p.unitsUndecrypted) {
        return "AACS: the disc's units do not decrypt with the key libaacs has for it (a wrong or missing unit key "
               "or VUK); mend the disc's entry in " +
               keysFile() + discIdNote(p);
    }
    const AacsError *error = aacsError(p.aacsError);
    if (error == nullptr) {
        return "AACS: libaacs failed with error " + std::to_string(p.aacsError) + discIdNote(p);
    }
    // For BD_AACS_NO_CERT this reads: the reason, the error number in brackets, "add a host
    // certificate to ", the keys file's places and, if known, the disc ID.
    return "AACS: " + std::string(error->reason) + " (libaacs error " + std::to_string(p.aacsError) + "); " +
           error->remedy + (error->inKeysFile ? keysFile() : "") + discIdNote(p);
}

// Two capital digits per byte, so 0A FF becomes "0AFF". An ID made up of zeros gives empty text,
// which the rest of the code takes as no ID.
std::string hexId(const uint8_t *id, size_t size)
{
    std::string text;
    bool any = false;
    for (size_t i = 0; i < size; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", id[i]);
        text += digits;
        any = any || id[i] != 0;
    }
    return any ? text : "";
}

std::string yesNo(const json &value)
{
    return value.get<bool>() ? "yes" : "no";
}

} // namespace

// Copies the values into a plain record, so they can be used apart from libbluray's structure.
// unitsUndecrypted comes from the caller, because libbluray's flags can say "handled" although the
// key is wrong. The disc ID is taken only when libaacs was found.
DiscProtection protectionOf(const BLURAY_DISC_INFO &info, bool unitsUndecrypted)
{
    DiscProtection p;
    p.discId = info.libaacs_detected ? hexId(info.disc_id, sizeof info.disc_id) : "";
    p.unitsUndecrypted = unitsUndecrypted;
    p.aacsDetected = info.aacs_detected;
    p.libaacsFound = info.libaacs_detected;
    p.aacsHandled = info.aacs_handled;
    p.aacsError = info.aacs_error_code;
    p.mkbVersion = info.aacs_mkbv;
    p.bdplusDetected = info.bdplus_detected;
    p.libbdplusFound = info.libbdplus_detected;
    p.bdplusHandled = info.bdplus_handled;
    p.bdplusGeneration = info.bdplus_gen;
    p.bdplusDate = info.bdplus_date;
    p.bdjTitles = info.num_bdj_titles;
    p.bdjDetected = info.bdj_detected;
    p.bdjHandled = info.bdj_handled;
    return p;
}

// Details are added only for a protection that was detected, and a value that is unknown or does
// not apply becomes null. protectionTable relies on both: it tests "detected" before reading the
// details, and null before printing a value.
json protectionJson(const DiscProtection &p)
{
    json aacs = {{"detected", p.aacsDetected}};
    if (p.aacsDetected) {
        // A handled disc has no error to explain, so its code is not looked up.
        const AacsError *error = p.aacsHandled ? nullptr : aacsError(p.aacsError);
        aacs["libraryFound"] = p.libaacsFound;
        aacs["handled"] = p.aacsHandled;
        aacs["mkbVersion"] = p.libaacsFound && p.mkbVersion > 0 ? json(p.mkbVersion) : json(nullptr);
        // The code is libaacs's answer, so it is null when there was no libaacs to give one, and
        // when the disc was handled.
        aacs["errorCode"] = p.aacsHandled || !p.libaacsFound ? json(nullptr) : json(p.aacsError);
        aacs["error"] = error ? json(error->reason) : json(nullptr);
        aacs["discId"] = p.discId.empty() ? json(nullptr) : json(p.discId);
        aacs["unitsDecrypt"] = !p.unitsUndecrypted;
    }
    json bdplus = {{"detected", p.bdplusDetected}};
    if (p.bdplusDetected) {
        bdplus["libraryFound"] = p.libbdplusFound;
        bdplus["handled"] = p.bdplusHandled;
        bdplus["generation"] = p.bdplusGeneration ? json(p.bdplusGeneration) : json(nullptr);
        char date[16];
        // The date is packed as year, month and day from the top: 0x07D90A05 gives 2009-10-05.
        // Even the largest values, 65535-255-255, fit the 16 characters.
        std::snprintf(date, sizeof date, "%u-%02u-%02u", p.bdplusDate >> 16, (p.bdplusDate >> 8) & 0xFF,
                      p.bdplusDate & 0xFF);
        bdplus["releaseDate"] = p.bdplusDate ? json(date) : json(nullptr);
    }
    json libraries = json::array();
    if (p.libaacsFound) {
        libraries.push_back("libaacs");
    }
    if (p.libbdplusFound) {
        libraries.push_back("libbdplus");
    }
    bool encrypted = p.aacsDetected || p.bdplusDetected;
    return {{"encrypted", encrypted},
            {"decrypted", encrypted && !undecryptableReason(p)},
            {"aacs", std::move(aacs)},
            {"bdplus", std::move(bdplus)},
            {"bdj", {{"titles", p.bdjTitles}, {"detected", p.bdjDetected}, {"handled", p.bdjHandled}}},
            {"decryptionLibraries", std::move(libraries)}};
}

// Turns protectionJson's result into lines for a person, without going back to the disc. Keys and
// null rules must change in both places together.
std::string protectionTable(const json &p)
{
    std::ostringstream out;
    const json &aacs = p["aacs"], &bdplus = p["bdplus"];
    if (!p["encrypted"].get<bool>()) {
        out << "protection none (no AACS, no BD+; no decryption library loaded)\n";
    } else {
        out << "protection " << (p["decrypted"].get<bool>() ? "decrypted" : "cannot be decrypted") << "\n";
    }
    out << "  AACS      detected " << yesNo(aacs["detected"]);
    if (aacs["detected"].get<bool>()) {
        out << ", libaacs found " << yesNo(aacs["libraryFound"]) << ", handled " << yesNo(aacs["handled"]);
        if (!aacs["mkbVersion"].is_null()) {
            out << ", MKB version " << aacs["mkbVersion"].get<int>();
        }
        if (!aacs["errorCode"].is_null()) {
            out << " (error " << aacs["errorCode"].get<int>();
            // A code without a row in the table of errors appears as a number alone.
            if (!aacs["error"].is_null()) {
                out << ": " << aacs["error"].get<std::string>();
            }
            out << ")";
        }
    }
    out << "\n  BD+       detected " << yesNo(bdplus["detected"]);
    if (bdplus["detected"].get<bool>()) {
        out << ", libbdplus found " << yesNo(bdplus["libraryFound"]) << ", handled " << yesNo(bdplus["handled"]);
        if (!bdplus["generation"].is_null()) {
            out << ", generation " << bdplus["generation"].get<unsigned>();
        }
        if (!bdplus["releaseDate"].is_null()) {
            out << ", released " << bdplus["releaseDate"].get<std::string>();
        }
    }
    const json &bdj = p["bdj"];
    out << "\n  BD-J      " << bdj["titles"].get<unsigned>() << " title(s)";
    if (bdj["detected"].get<bool>()) {
        out << ", handled " << yesNo(bdj["handled"]);
    }
    std::string libraries;
    for (const json &library : p["decryptionLibraries"]) {
        libraries += (libraries.empty() ? "" : ", ") + library.get<std::string>();
    }
    out << "\n  libraries " << (libraries.empty() ? "none loaded" : libraries) << "\n";
    return out.str();
}

// Decides for the whole program section whether encryption stands in the way. AACS comes first, so
// a disc with both protections failing gets the AACS reason alone. nullopt covers unencrypted
// discs and those whose protections were handled.
std::optional<std::string> undecryptableReason(const DiscProtection &p)
{
    // Being handled is not enough: a disc whose units stayed encrypted counts as failed here too.
    if (p.aacsDetected && (!p.aacsHandled || p.unitsUndecrypted)) {
        return aacsReason(p);
    }
    if (p.bdplusDetected && !p.bdplusHandled) {
        // Separates a missing library, which can be installed, from one that is there but did not
        // cope with this disc.
        if (!p.libbdplusFound) {
            return std::string("BD+: no decryption library found; install libbdplus (Debian's libbdplus0) and its "
                               "virtual machine files in ~/.config/bdplus/vm0/");
        }
        return "BD+: libbdplus did not handle the disc's BD+" +
               (p.bdplusGeneration ? " (generation " + std::to_string(p.bdplusGeneration) + ")" : std::string()) +
               "; try a newer libbdplus or newer virtual machine files in ~/.config/bdplus/vm0/";
    }
    return std::nullopt;
}

// Lets callers test and report in one step. nullopt says only that encryption is not the obstacle,
// so diagnoseOpenFailure goes on to look for another cause.
std::optional<Failure> undecryptableDisc(const std::string &path, const DiscProtection &protection)
{
    if (auto reason = undecryptableReason(protection)) {
        return Failure(ExitCode::undecryptable,
                       "the disc at '" + path + "' is encrypted and cannot be decrypted: " + *reason);
    }
    return std::nullopt;
}

} // namespace qohost
