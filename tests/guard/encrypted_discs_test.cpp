// SPDX-License-Identifier: LGPL-2.1-or-later
// Encrypted discs through the plug-in, with our stand-ins of libaacs and
// libbdplus loaded by libbluray: every disc that libbluray alone decrypts
// plays through g_stFormat_entry with the same bytes, the stand-ins get the
// same device path and disc root as under bd_open, a disc that cannot be
// decrypted is refused with its reason, a hostile navigation file is still
// refused, and a plain disc never loads a decryption library.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "encrypted_disc.h"
#include "guard_disc.h"
#include "loaded_plugin.h"
#include "session.h"
#include "stdout_capture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using qo_decrypt::AacsOutcome;
using qo_decrypt::LogEntry;
using qo_decrypt::Protection;

using EnableFn = void (*)(QO_BOOL);

// How the disc is named in the locator.
enum class Form { Folder, SymbolicLink, Image, LoopDevice };

const char *formName(Form form)
{
    switch (form) {
    case Form::Folder:
        return "folder";
    case Form::SymbolicLink:
        return "symbolic link to the folder";
    case Form::Image:
        return "image";
    case Form::LoopDevice:
        return "loop device of the image";
    }
    return "?";
}

// The first line a shell command writes, without its line end.
std::string firstLineOf(const std::string &command)
{
    std::string line;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[512];
        if (fgets(buffer, sizeof buffer, p) != nullptr) {
            line = buffer;
        }
        pclose(p);
    }
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

// What the stand-ins were told of the disc's location, call by call.
std::vector<std::string> locations(const qo_decrypt::DecryptLog &log)
{
    std::vector<std::string> seen;
    for (const LogEntry &e : log.entries()) {
        if (e.call == "aacs_open_device") {
            seen.push_back("aacs device=" + e.field("device").value_or("?"));
        } else if (e.call == "bdplus_init") {
            seen.push_back("bdplus root=" + e.field("root").value_or("?") +
                           " config=" + e.field("config").value_or("?"));
        }
    }
    return seen;
}

class EncryptedDiscs : public ::testing::Test {
protected:
    void SetUp() override
    {
        qo_test::plugin();
        folder = std::make_unique<qo_test::TempFolder>("qo-guard-encrypted");
        root = folder->path();
        plain = root / "plain";
        mkdisc::writeDisc(guard_test::twoTitles(false), plain);
        environment = std::make_unique<qo_decrypt::StandinEnvironment>(root / "decrypt.log");
    }
    void TearDown() override
    {
        if (!loopDevice.empty()) {
            firstLineOf("losetup -d " + loopDevice);
        }
        environment.reset();
        folder.reset();
    }

    const qo_decrypt::DecryptLog &log() const { return environment->log(); }

    fs::path encrypted(const std::string &name, const Protection &protection)
    {
        fs::path disc = root / name;
        qo_decrypt::encryptedCopy(plain, disc, protection);
        return disc;
    }

    // The locator's path for the encrypted folder; empty when this machine
    // cannot make that form.
    std::string pathFor(const fs::path &disc, Form form)
    {
        switch (form) {
        case Form::Folder:
            return guard_test::discPathAs(disc, guard_test::DiscForm::Folder);
        case Form::SymbolicLink:
            return guard_test::discPathAs(disc, guard_test::DiscForm::SymbolicLink);
        case Form::Image:
            return guard_test::discPathAs(disc, guard_test::DiscForm::Image);
        case Form::LoopDevice: {
            std::string image = guard_test::discPathAs(disc, guard_test::DiscForm::Image);
            loopDevice = image.empty() ? image : firstLineOf("losetup -f --show " + image + " 2>/dev/null");
            return loopDevice;
        }
        }
        return {};
    }

    std::unique_ptr<qo_test::TempFolder> folder;
    fs::path root, plain;
    std::unique_ptr<qo_decrypt::StandinEnvironment> environment;
    std::string loopDevice;
};

struct PlayCase {
    Form form;
    Protection protection;
    // A libbdplus without bdplus_set_fopen, to which libbluray passes the
    // disc root it worked out.
    bool rootedBdplus = false;
};

const Protection kDriveKey{.needsDrive = true};
const Protection kDriveKeyAndBdplus{.needsDrive = true, .bdplus = true};

TEST_F(EncryptedDiscs, PlayAsLibblurayAloneDecryptsThem)
{
    const PlayCase cases[] = {
        {Form::Folder, kDriveKey},
        {Form::Folder, kDriveKeyAndBdplus},
        {Form::SymbolicLink, kDriveKey},
        {Form::Image, kDriveKeyAndBdplus},
        {Form::LoopDevice, kDriveKey},
        {Form::Folder, kDriveKeyAndBdplus, true},
        {Form::SymbolicLink, kDriveKeyAndBdplus, true},
    };
    const std::vector<unsigned char> plainTitle = guard_test::playWithLibbluray(plain.string(), 1);
    ASSERT_FALSE(plainTitle.empty());
    int n = 0;
    for (const PlayCase &c : cases) {
        std::string what = std::string(formName(c.form)) + ", " + qo_decrypt::describe(c.protection) +
                           (c.rootedBdplus ? ", libbdplus given the root" : "");
        SCOPED_TRACE(what);
        environment.reset();
        environment = std::make_unique<qo_decrypt::StandinEnvironment>(
            root / "decrypt.log",
            c.rootedBdplus ? qo_decrypt::BdplusLibrary::Rooted : qo_decrypt::BdplusLibrary::WithFileLayer);
        fs::path disc = encrypted("disc" + std::to_string(n++), c.protection);
        std::string path = pathFor(disc, c.form);
        if (path.empty()) {
            std::printf("[ encrypted ] %s: not available here, skipped\n", what.c_str());
            continue;
        }
        log().clear();
        std::vector<unsigned char> alone = guard_test::playWithLibbluray(path, 1);
        std::vector<std::string> aloneLocations = locations(log());
        ASSERT_TRUE(alone == plainTitle) << "libbluray alone does not decrypt this disc";

        log().clear();
        guard_test::Session s = guard_test::playThroughPlugin("bluray:" + path + "?playlist=1", true);
        ASSERT_EQ(s.findStream, 0) << "the plug-in refused a disc libbluray decrypts";
        EXPECT_EQ(s.problem, "");
        EXPECT_TRUE(s.ended);
        EXPECT_TRUE(s.played == alone) << "bytes differ from libbluray's";
        // The byte source and the catalogue each open the disc once; each
        // open tells the stand-ins exactly what bd_open told them, save that
        // an image file is named by the descriptor the plug-in checked it on
        // (a file put in its place after the check is never read).
        std::vector<std::string> pluginLocations = locations(log());
        ASSERT_FALSE(aloneLocations.empty());
        ASSERT_EQ(pluginLocations.size() % aloneLocations.size(), 0u);
        for (size_t i = 0; i < pluginLocations.size(); ++i) {
            std::string expected = aloneLocations[i % aloneLocations.size()];
            if (c.form == Form::Image) {
                expected = std::regex_replace(expected, std::regex("device=[^ ]*"), "device=/proc/self/fd/N");
                pluginLocations[i] = std::regex_replace(pluginLocations[i], std::regex("device=/proc/self/fd/[0-9]+"),
                                                        "device=/proc/self/fd/N");
            }
            EXPECT_EQ(pluginLocations[i], expected);
        }
        std::printf("[ encrypted ] %s: %zu bytes as libbluray alone; %s\n", what.c_str(), s.played.size(),
                    aloneLocations.back().c_str());
    }
}

struct RefusalCase {
    const char *name;
    Protection protection;
    const char *reason; // in the one diagnostic line
};

TEST_F(EncryptedDiscs, ADiscThatCannotBeDecryptedIsRefusedWithItsReason)
{
    const RefusalCase cases[] = {
        {"corrupt", {.outcome = AacsOutcome::CorruptDisc}, "AACS encrypted: the disc is corrupt (aacs_error_code -1)"},
        {"no configuration",
         {.outcome = AacsOutcome::NoConfig},
         "AACS encrypted: libaacs has no configuration (aacs_error_code -2)"},
        {"no processing key",
         {.outcome = AacsOutcome::NoProcessingKey},
         "AACS encrypted: libaacs has no processing key for this disc (aacs_error_code -3)"},
        {"no certificate",
         {.outcome = AacsOutcome::NoCertificate},
         "AACS encrypted: libaacs has no valid host certificate (aacs_error_code -4)"},
        {"revoked",
         {.outcome = AacsOutcome::CertificateRevoked},
         "AACS encrypted: the host certificate is revoked (aacs_error_code -5)"},
        {"drive failed",
         {.outcome = AacsOutcome::DriveFailed},
         "AACS encrypted: the drive failed (no volume ID) (aacs_error_code -6)"},
        {"BD+ refused", {.bdplus = true, .bdplusRefused = true}, "BD+ protected: libbdplus did not handle it"},
    };
    auto enable = qo_test::exported<EnableFn>("PLAYER_DBG_Enable");
    ASSERT_NE(enable, nullptr);
    int n = 0;
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::path disc = encrypted("refused" + std::to_string(n++), c.protection);
        std::string locator = "bluray:" + disc.string() + "?playlist=1";
        enable(QO_TRUE);
        std::string reports;
        guard_test::Session s;
        {
            qo_test::StdoutCapture capture;
            s = guard_test::playThroughPlugin(locator, false);
            reports = capture.finish();
        }
        enable(QO_FALSE);
        EXPECT_EQ(s.findStream, -1);
        EXPECT_EQ(s.problem, "");
        std::string expected = "refused " + disc.string() + ": " + c.reason;
        EXPECT_NE(reports.find(expected), std::string::npos) << reports;
        std::printf("[ encrypted ] %s: %s\n", c.name, expected.c_str());
    }
}

// With the stand-in missing, libbluray finds no library at all: the test
// runs with libaacs's name taken by a library it cannot use (the case is
// skipped only where that is not so and a real libaacs would load).
TEST_F(EncryptedDiscs, WithoutADecryptionLibraryTheOpenSaysSo)
{
    void *installed = dlopen("libaacs.so.0", RTLD_LAZY | RTLD_LOCAL);
    bool usable = installed != nullptr && dlsym(installed, "aacs_decrypt_unit") != nullptr;
    if (installed != nullptr) {
        dlclose(installed);
    }
    if (usable) {
        GTEST_SKIP() << "a usable libaacs loads on this machine";
    }
    environment.reset();
    setenv("LIBAACS_PATH", (root / "no-such-library").c_str(), 1);
    fs::path disc = encrypted("nolibrary", kDriveKey);
    auto enable = qo_test::exported<EnableFn>("PLAYER_DBG_Enable");
    enable(QO_TRUE);
    std::string reports;
    guard_test::Session s;
    {
        qo_test::StdoutCapture capture;
        s = guard_test::playThroughPlugin("bluray:" + disc.string() + "?playlist=1", false);
        reports = capture.finish();
    }
    enable(QO_FALSE);
    unsetenv("LIBAACS_PATH");
    EXPECT_EQ(s.findStream, -1);
    EXPECT_NE(reports.find("AACS encrypted: no decryption library found (libaacs)"), std::string::npos) << reports;
}

TEST_F(EncryptedDiscs, AHostileNavigationFileIsStillRefused)
{
    fs::path disc = encrypted("hostile", kDriveKey);
    // Playlist 1's first mark names a play item that does not exist, which
    // crashes libbluray's title information when it is let through.
    for (const fs::path &file : guard_test::withBackup(disc, "BDMV/PLAYLIST/00001.mpls")) {
        guard_test::NavFile mpls(file);
        mpls.set(mpls.mark(0), bdmv::mark::playItem, 0xFFFF);
        mpls.save();
    }
    guard_test::Session refused = guard_test::playThroughPlugin("bluray:" + disc.string() + "?playlist=1", false);
    EXPECT_EQ(refused.findStream, -1);
    guard_test::Session other = guard_test::playThroughPlugin("bluray:" + disc.string() + "?playlist=2", true);
    EXPECT_EQ(other.findStream, 0);
    EXPECT_TRUE(other.ended);
    EXPECT_TRUE(other.played == guard_test::playWithLibbluray(plain.string(), 2)) << "not the plain title";
}

long maxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// libaacs reads its files whole: a 3 GiB sparse unit key file is refused by
// its size before any decryption library is loaded, in a folder and inside
// an image alike, so the open costs no more memory than a good disc's.
TEST_F(EncryptedDiscs, AHugeDecryptionFileIsRefusedWithinAFewMiB)
{
    for (Form form : {Form::Folder, Form::Image}) {
        SCOPED_TRACE(formName(form));
        fs::path disc = encrypted(std::string("huge-") + (form == Form::Image ? "image" : "folder"), kDriveKey);
        fs::resize_file(disc / "AACS/Unit_Key_RO.inf", 3ull << 30);
        std::string path = pathFor(disc, form);
        if (path.empty()) {
            continue; // genisoimage is not installed
        }
        log().clear();
        long before = maxRssKiB();
        guard_test::Session s = guard_test::playThroughPlugin("bluray:" + path + "?playlist=1", false);
        long grown = maxRssKiB() - before;
        EXPECT_EQ(s.findStream, -1);
        EXPECT_TRUE(log().calls("aacs_open_device").empty()) << "the decryption library was reached";
        EXPECT_LT(grown, 8 * 1024) << "KiB of peak memory for a refused open";
        std::printf("[ encrypted ] 3 GiB AACS/Unit_Key_RO.inf, %s: refused, peak memory +%ld KiB\n", formName(form),
                    grown);
        if (form == Form::Image) {
            fs::remove(path);
        }
    }
}

TEST_F(EncryptedDiscs, APlainDiscNeverLoadsADecryptionLibrary)
{
    for (const std::string &path : {plain.string(), plain.string() + ".iso"}) {
        SCOPED_TRACE(path);
        if (path.ends_with(".iso") && !guard_test::writeImage(plain, path)) {
            continue;
        }
        log().clear();
        guard_test::Session s = guard_test::playThroughPlugin("bluray:" + path + "?playlist=1", false);
        EXPECT_EQ(s.findStream, 0);
        EXPECT_TRUE(log().entries().empty()) << log().entries().front().call;
    }
}

} // namespace
