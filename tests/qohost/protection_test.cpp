// SPDX-License-Identifier: LGPL-2.1-or-later
// The disc's protection as info and list show it, with the decryption
// stand-ins loaded by libbluray: a plain disc shows none and loads no
// library, a disc the stand-in decrypts shows AACS (and BD+) handled, and
// each way the stand-in fails ends on the undecryptable code with its reason
// and what to do. The stand-ins' keys need no drive, so the discs decrypt
// the same whichever handle of the file layer runs the libraries.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "encrypted_disc.h"
#include "process_runner.h"
#include "test_discs.h"
#include "test_name.h"

namespace {

namespace fs = std::filesystem;
using namespace qohost_test;
using nlohmann::json;
using qo_decrypt::AacsOutcome;
using qo_decrypt::Protection;

constexpr int kUndecryptable = 16;

class QohostProtection : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = scratchFolder(std::string("protection-") + test->name());
        environment = std::make_unique<qo_decrypt::StandinEnvironment>(scratch / "decrypt.log");
    }
    void TearDown() override
    {
        environment.reset();
        fs::remove_all(scratch);
    }
    fs::path encrypted(const Protection &protection)
    {
        fs::path disc = scratch / "disc";
        // Each call reuses the same path, so a second disc in one test replaces the first.
        fs::remove_all(disc);
        qo_decrypt::encryptedCopy(presetDisc("basic"), disc, protection);
        return disc;
    }
    // info and list of the disc, as JSON and as the table.
    struct Shown {
        ProcessOutput infoJson, infoTable, listJson, listTable;
    };
    static Shown show(const fs::path &disc)
    {
        // The runs fill Shown by position and happen in that order; a reordered field would
        // silently receive another run's output.
        return {runQohost({"--json", "info", locatorOf(disc)}), runQohost({"info", locatorOf(disc)}),
                runQohost({"--json", "list", locatorOf(disc)}), runQohost({"list", locatorOf(disc)})};
    }
    static json protectionIn(const ProcessOutput &run)
    {
        // With exceptions off, broken JSON comes back as a discarded value, which is not an
        // object. The caller then gets null, whose missing members also read as null, so the
        // expectations fail with a message instead of the test ending in an exception.
        json parsed = json::parse(run.out, nullptr, false);
        return parsed.is_object() && parsed.contains("protection") ? parsed["protection"] : json();
    }

    fs::path scratch;
    std::unique_ptr<qo_decrypt::StandinEnvironment> environment;
};

TEST_F(QohostProtection, APlainDiscShowsNoneAndLoadsNoDecryptionLibrary)
{
    Shown shown = show(presetDisc("basic"));
    for (const ProcessOutput *run : {&shown.infoJson, &shown.listJson}) {
        ASSERT_EQ(run->exitCode, 0) << run->err;
        json protection = protectionIn(*run);
        EXPECT_EQ(protection["encrypted"], false) << protection;
        EXPECT_EQ(protection["aacs"]["detected"], false);
        EXPECT_EQ(protection["bdplus"]["detected"], false);
        EXPECT_EQ(protection["decryptionLibraries"], json::array());
    }
    for (const ProcessOutput *run : {&shown.infoTable, &shown.listTable}) {
        EXPECT_EQ(run->exitCode, 0) << run->err;
        EXPECT_NE(run->out.find("protection none"), std::string::npos) << run->out;
    }
    // The environment is made anew in SetUp, so an entry here could come from one of the four runs
    // above.
    EXPECT_TRUE(environment->log().entries().empty()) << "a decryption stand-in was loaded for a plain disc";
}

TEST_F(QohostProtection, ADiscTheStandinsDecryptShowsAacsAndBdplusHandled)
{
    Shown shown = show(encrypted(Protection{.bdplus = true}));
    for (const ProcessOutput *run : {&shown.infoJson, &shown.listJson}) {
        ASSERT_EQ(run->exitCode, 0) << run->err;
        json protection = protectionIn(*run);
        EXPECT_EQ(protection["encrypted"], true) << protection;
        EXPECT_EQ(protection["decrypted"], true);
        EXPECT_EQ(protection["aacs"]["detected"], true);
        EXPECT_EQ(protection["aacs"]["libraryFound"], true);
        EXPECT_EQ(protection["aacs"]["handled"], true);
        EXPECT_EQ(protection["aacs"]["mkbVersion"], 68);
        EXPECT_EQ(protection["bdplus"]["detected"], true);
        EXPECT_EQ(protection["bdplus"]["handled"], true);
        EXPECT_EQ(protection["decryptionLibraries"], json::array({"libaacs", "libbdplus"}));
    }
    for (const ProcessOutput *run : {&shown.infoTable, &shown.listTable}) {
        EXPECT_EQ(run->exitCode, 0) << run->err;
        EXPECT_NE(run->out.find("protection decrypted"), std::string::npos) << run->out;
        // Matched with its column padding, so a change to the table's layout fails here as well as
        // a change of values.
        EXPECT_NE(run->out.find("AACS      detected yes, libaacs found yes, handled yes, MKB version 68"),
                  std::string::npos)
            << run->out;
        EXPECT_NE(run->out.find("BD+       detected yes, libbdplus found yes, handled yes"), std::string::npos)
            << run->out;
    }
    EXPECT_FALSE(environment->log().calls("aacs_open_device").empty());
}

// One way for decryption to fail: the disc to build and two pieces of text that the error line
// must contain. The name also becomes the test's name suffix through testName.
struct Failing {
    const char *name;
    Protection protection;
    const char *reason; // in the failure line
    const char *toDo;   // what the line says to do
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it the struct would
// be shown as raw bytes.
void PrintTo(const Failing &f, std::ostream *os)
{
    *os << f.name;
}

// Both texts are matched as substrings, so they may stop where the rest of the line is not to be
// pinned. The no-configuration remedy ends at "in ", leaving the folder after it unchecked, and
// drive-failed checks the text before the error number and the text from it onwards separately.
// The BD+ case sets no AACS outcome, so that one keeps its default.
const Failing kFailing[] = {
    {"corrupt-disc",
     {.outcome = AacsOutcome::CorruptDisc},
     "AACS: the disc's AACS files are missing or damaged (libaacs error -1)",
     "copy the disc again"},
    {"no-configuration",
     {.outcome = AacsOutcome::NoConfig},
     "AACS: libaacs found no configuration (libaacs error -2)",
     "put KEYDB.cfg, libaacs's keys file, in "},
    {"no-processing-key",
     {.outcome = AacsOutcome::NoProcessingKey},
     "AACS: no processing key matches the disc's media key block (libaacs error -3)",
     "add a processing key for it (or the disc's VUK) to KEYDB.cfg"},
    {"no-certificate",
     {.outcome = AacsOutcome::NoCertificate},
     "AACS: no valid host certificate, which the drive needs (libaacs error -4)",
     "add a host certificate to KEYDB.cfg"},
    {"certificate-revoked",
     {.outcome = AacsOutcome::CertificateRevoked},
     "AACS: the disc revokes every host certificate (libaacs error -5)",
     "add a newer host certificate to KEYDB.cfg"},
    {"drive-failed",
     {.outcome = AacsOutcome::DriveFailed},
     "AACS: the drive did not authenticate",
     "(libaacs error -6); play the disc in its drive"},
    {"bdplus-not-handled",
     {.bdplus = true, .bdplusRefused = true},
     "BD+: libbdplus did not handle the disc's BD+",
     "~/.config/bdplus/vm0/"},
};

class FailingStandin : public QohostProtection, public ::testing::WithParamInterface<Failing> {};

// The file layer refuses the disc at open: every command that opens it ends
// on the code, its line naming the protection, libaacs's reason and the
// remedy.
TEST_P(FailingStandin, EndsOnTheUndecryptableCodeWithTheReason)
{
    const Failing &f = GetParam();
    fs::path disc = encrypted(f.protection);
    Shown shown = show(disc);
    // play is run apart from show(), since it has to be refused in the same way but has no table
    // or JSON form to compare here.
    ProcessOutput play = runQohost({"play", locatorOf(disc)});
    for (const ProcessOutput *run : {&shown.infoTable, &shown.infoJson, &shown.listTable, &shown.listJson, &play}) {
        EXPECT_EQ(run->exitCode, kUndecryptable) << run->err;
        auto errLines = lines(run->err);
        // An assertion, not an expectation, because errLines[0] is read next and must exist.
        ASSERT_EQ(errLines.size(), 1u) << run->err;
        EXPECT_NE(errLines[0].find("is encrypted and cannot be decrypted: "), std::string::npos) << run->err;
        EXPECT_NE(errLines[0].find(f.reason), std::string::npos) << run->err;
        EXPECT_NE(errLines[0].find(f.toDo), std::string::npos) << run->err;
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, FailingStandin, ::testing::ValuesIn(kFailing),
                         [](const auto &info) { return qo_test::testName(info.param.name); });

// Tells whether the dynamic loader can find an AACS library by its usual names. A library counts
// when it has aacs_decrypt_unit, so one that loads without that function does not cause a skip.
bool systemHasAnAacsLibrary()
{
    for (const char *name : {"libaacs.so.0", "libmmbd.so.0"}) {
        if (void *handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) {
            // Looked up before dlclose, after which the handle may no longer be used.
            bool usable = dlsym(handle, "aacs_decrypt_unit") != nullptr;
            dlclose(handle);
            if (usable) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(QohostProtection, NoDecryptionLibraryIsItsOwnReason)
{
    // An installed library would be picked up in place of the missing one, and the expected reason
    // would then not appear.
    if (systemHasAnAacsLibrary()) {
        GTEST_SKIP() << "an AACS library is installed: libbluray would load it";
    }
    fs::path disc = encrypted(Protection{});
    // Points libbluray at a file that does not exist; the last argument makes setenv replace a
    // value already set. It has to precede show(), as each child takes its environment when it is
    // spawned.
    setenv("LIBAACS_PATH", (scratch / "no-such-libaacs").c_str(), 1);
    Shown shown = show(disc);
    for (const ProcessOutput *run : {&shown.infoTable, &shown.listTable}) {
        EXPECT_EQ(run->exitCode, kUndecryptable) << run->err;
        EXPECT_NE(run->err.find("AACS: no decryption library found; install libaacs"), std::string::npos) << run->err;
    }
}

} // namespace
