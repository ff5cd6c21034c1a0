// libbluray alone on discs encrypted for the decryption stand-ins: what it
// decrypts, what it passes the stand-ins, and how it reports their failures.
#include <gtest/gtest.h>

#include <libbluray/bluray.h>
#include <libbluray/filesystem.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "disc_helpers.h"
#include "encrypted_disc.h"
#include "iso_image.h"
#include "temp_folder.h"
#include "title_read.h"

namespace {

namespace fs = std::filesystem;
using qo_decrypt::AacsOutcome;
using qo_decrypt::LogEntry;
using qo_decrypt::Protection;

// plainTitle(), readPlaylist() and the bd_splice command must all use this same playlist, or the
// byte comparisons mean nothing.
constexpr uint32_t kPlaylist = 1;

// Lets BdPtr close the disc on every way out of a test. Tests that look for the aacs_close line
// reset the pointer first, as the closing has to be over before the log is read.
struct BdClose {
    void operator()(BLURAY *bd) const { bd_close(bd); }
};
using BdPtr = std::unique_ptr<BLURAY, BdClose>;

// Two short clips in one title, so that BD+ sees a clip change.
const mkdisc_test::Disc &plainDisc()
{
    return mkdisc_test::describedDisc("two-clips", [] {
        mkdisc::DiscDesc disc = mkdisc::presetDescription("multiclip");
        disc.clips.resize(2);
        for (auto &clip : disc.clips) {
            clip.duration = 6 * mkdisc::kTicksPerSecond;
        }
        // Cut along with the clips, so that the title plays two items from two clips; the check
        // for two bdplus_m2ts_close lines counts on this number.
        disc.playlists.at(0).items.resize(2);
        disc.playlists.at(0).chapters = {0};
        return disc;
    });
}

// The reference for the comparisons is taken from the plain disc, never from the encrypted copy.
std::vector<uint8_t> plainTitle()
{
    return mkdisc_test::expectedTitleBytes(plainDisc(), plainDisc().truth.playlist(kPlaylist));
}

// A playlist that cannot be selected gives an empty result. That differs from the plain title, so
// tests wanting the plain bytes fail on it and tests wanting a difference accept it.
std::vector<uint8_t> readPlaylist(BLURAY *bd)
{
    if (!bd_select_playlist(bd, kPlaylist)) {
        return {};
    }
    return mkdisc_test::readTitle(bd);
}

// How a test names the disc to bd_open.
enum class PathForm { Folder, FolderWithSlash, SymbolicLink, Image };

const char *formName(PathForm form)
{
    switch (form) {
    case PathForm::Folder:
        return "folder";
    case PathForm::FolderWithSlash:
        return "folder with a trailing slash";
    case PathForm::SymbolicLink:
        return "symbolic link to the folder";
    case PathForm::Image:
        return "image";
    }
    return "?";
}

// GoogleTest takes letters and digits only.
std::string testName(std::string words)
{
    // "folder with a trailing slash" becomes "folderwithatrailingslash". The cast is needed
    // because isalnum is undefined for negative char values.
    std::erase_if(words, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return words;
}

class StandinTest : public testing::Test {
protected:
    explicit StandinTest(qo_decrypt::BdplusLibrary bdplus = qo_decrypt::BdplusLibrary::WithFileLayer)
        : environment_(scratch_.path() / "decrypt.log", bdplus)
    {
    }

    const qo_decrypt::DecryptLog &log() const { return environment_.log(); }

    // The copy has a fixed name in the scratch folder, so a test makes one encrypted disc. The
    // shared plain disc is left as it was for the other tests.
    fs::path encrypted(const Protection &protection)
    {
        const fs::path disc = scratch_.path() / "disc";
        qo_decrypt::encryptedCopy(plainDisc().dir, disc, protection);
        return disc;
    }

    // The path bd_open is given for the encrypted folder; empty when an image
    // cannot be made here.
    std::string pathFor(const fs::path &disc, PathForm form)
    {
        // Link and image are made from the folder as it is now, so the disc must be encrypted
        // before this is called. The two folder forms create nothing and differ in the string
        // alone.
        switch (form) {
        case PathForm::Folder:
            return disc.string();
        case PathForm::FolderWithSlash:
            return disc.string() + "/";
        case PathForm::SymbolicLink:
            fs::create_directory_symlink(disc, scratch_.path() / "link");
            return (scratch_.path() / "link").string();
        case PathForm::Image:
            try {
                mkdisc::writeIsoImage(disc, scratch_.path() / "disc.iso");
            } catch (const std::exception &e) {
                // Becomes an empty path instead of an exception, which the callers turn into a
                // skipped test: a machine that cannot make images does not fail the suite.
                std::cout << "no image: " << e.what() << "\n";
                return {};
            }
            return (scratch_.path() / "disc.iso").string();
        }
        return {};
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. With no such
    // call it returns an empty entry, whose fields are all nullopt, so the caller's comparisons
    // with a value fail too instead of reading past the end.
    LogEntry onlyCall(std::string_view call) const
    {
        const auto calls = log().calls(call);
        EXPECT_EQ(calls.size(), 1u) << call;
        return calls.empty() ? LogEntry{} : calls.front();
    }

    // Must stay declared before environment_, whose initializer takes the log's path from it.
    // Destruction runs the other way: the variables are put back first, then the folder goes.
    qo_test::TempFolder scratch_{"qo-decrypt"};
    qo_decrypt::StandinEnvironment environment_;
};

// ---------------------------------------------------------------- decrypted

struct DecryptRow {
    PathForm form;
    Protection protection;
};

// Form and protection are both needed, since rows share either one and GoogleTest wants the names
// within a suite to be unique.
std::string testName(const DecryptRow &row)
{
    return testName(std::string(formName(row.form)) + " " + qo_decrypt::describe(row.protection));
}

class Decrypted : public StandinTest, public testing::WithParamInterface<DecryptRow> {};

TEST_P(Decrypted, LibblurayReadsThePlainTitleAndPassesTheStandinsThePath)
{
    const DecryptRow &row = GetParam();
    const fs::path disc = encrypted(row.protection);
    const auto &clip = plainDisc().truth.clip(1);
    // Without this, a copy that was never scrambled could yield the plain title with no decryption
    // at all.
    ASSERT_NE(qo_test::fileBytes(disc / clip.m2ts), qo_test::fileBytes(plainDisc().dir / clip.m2ts))
        << "the clip was not scrambled";
    const std::string path = pathFor(disc, row.form);
    if (path.empty()) {
        GTEST_SKIP() << "genisoimage could not make the image";
    }

    BdPtr bd(bd_open(path.c_str(), nullptr));
    ASSERT_TRUE(bd);
    const BLURAY_DISC_INFO *info = bd_get_disc_info(bd.get());
    EXPECT_TRUE(info->aacs_detected);
    EXPECT_TRUE(info->libaacs_detected);
    EXPECT_TRUE(info->aacs_handled);
    EXPECT_EQ(info->aacs_error_code, 0);
    EXPECT_EQ(info->aacs_mkbv, int(row.protection.mkbVersion));
    // Detected and handled both follow the row: a disc without the BD+ layer must report neither,
    // a disc with it must report both.
    EXPECT_EQ(bool(info->bdplus_detected), row.protection.bdplus);
    EXPECT_EQ(bool(info->bdplus_handled), row.protection.bdplus);
    if (row.protection.bdplus) {
        EXPECT_EQ(info->bdplus_gen, 3);
    }
    EXPECT_TRUE(readPlaylist(bd.get()) == plainTitle()) << "the title is not the plain one";
    // Closed before the log is read, because the aacs_close line with its unit counts is written
    // at closing.
    bd.reset();

    const LogEntry open = onlyCall("aacs_open_device");
    // Compared as an exact string, so nothing may be normalized on the way: the row with a
    // trailing slash expects the slash, and the symbolic link row expects the link, not its
    // target.
    EXPECT_EQ(open.field("device"), path) << "libbluray passes the path as given";
    // The text the log shows for a null pointer, which is what bd_open was given as its key file.
    EXPECT_EQ(open.field("keyfile"), "NULL");
    EXPECT_EQ(open.field("callback"), "yes");
    EXPECT_EQ(onlyCall("aacs_open_device_result").field("result"), "0");
    const LogEntry closed = onlyCall("aacs_close");
    EXPECT_NE(closed.field("decrypted_units"), "0");
    EXPECT_EQ(closed.field("failed_units"), "0");
    std::cout << formName(row.form) << ": aacs_open_device device=" << open.field("device").value_or("?") << "\n";
    if (row.protection.bdplus) {
        const LogEntry init = onlyCall("bdplus_init");
        EXPECT_EQ(init.field("root"), "NULL") << "a library with bdplus_set_fopen gets no root";
        EXPECT_EQ(onlyCall("bdplus_set_fopen").field("callback"), "yes");
        EXPECT_EQ(onlyCall("bdplus_file").field("read"), "yes");
        EXPECT_EQ(log().calls("bdplus_m2ts_close").size(), 2u) << "one stream per clip";
    } else {
        EXPECT_TRUE(log().calls("bdplus_init").empty());
    }
}

const Protection kAacs{};
const Protection kAacsAndBdplus{.bdplus = true};
const Protection kDriveKey{.needsDrive = true};

// Folder and image are run with all three protections; the slash and link forms, which change just
// the path, are run once each with both layers on.
INSTANTIATE_TEST_SUITE_P(
    Discs, Decrypted,
    testing::Values(DecryptRow{PathForm::Folder, kAacs}, DecryptRow{PathForm::Folder, kAacsAndBdplus},
                    DecryptRow{PathForm::Folder, kDriveKey}, DecryptRow{PathForm::FolderWithSlash, kAacsAndBdplus},
                    DecryptRow{PathForm::SymbolicLink, kAacsAndBdplus}, DecryptRow{PathForm::Image, kAacs},
                    DecryptRow{PathForm::Image, kAacsAndBdplus}, DecryptRow{PathForm::Image, kDriveKey}),
    [](const testing::TestParamInfo<DecryptRow> &row) { return testName(row.param); });

// bd_splice, a process of its own, takes the stand-ins from the environment.
class Spliced : public StandinTest, public testing::WithParamInterface<PathForm> {};

// The child inherits the variables the fixture has set in this process and writes to the same log.
// std::system waits for it to end, so the title and the log are complete when they are checked.
TEST_P(Spliced, BdSpliceWritesThePlainTitle)
{
    if (!QO_RUNS_HOST_TOOLS) {
        GTEST_SKIP() << "bd_splice is an x86-64 program: it cannot load the armhf stand-ins";
    }
    if (std::system("command -v bd_splice >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "bd_splice (libbluray-bin) is not installed";
    }
    const std::string path = pathFor(encrypted(kAacsAndBdplus), GetParam());
    if (path.empty()) {
        GTEST_SKIP() << "genisoimage could not make the image";
    }
    const fs::path out = scratch_.path() / "title.m2ts";
    // The single quotes keep spaces in the scratch path from splitting an argument.
    const std::string command =
        "bd_splice -p " + std::to_string(kPlaylist) + " '" + path + "' '" + out.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(qo_test::fileBytes(out) == plainTitle()) << "the title is not the plain one";
    EXPECT_EQ(onlyCall("aacs_open_device").field("device"), path);
    EXPECT_EQ(onlyCall("bdplus_set_fopen").field("callback"), "yes");
}

INSTANTIATE_TEST_SUITE_P(Paths, Spliced, testing::Values(PathForm::Folder, PathForm::Image),
                         [](const testing::TestParamInfo<PathForm> &form) {
                             return form.param == PathForm::Image ? "Image" : "Folder";
                         });

// An older libbdplus, without bdplus_set_fopen, is given the disc root.
class RootedBdplus : public StandinTest, public testing::WithParamInterface<PathForm> {
protected:
    // The library has to be chosen here, since the environment is set up while the base class is
    // constructed, before the test body runs.
    RootedBdplus() : StandinTest(qo_decrypt::BdplusLibrary::Rooted) {}
};

TEST_P(RootedBdplus, GetsTheRootOfAFolderAndNoneOfAnImage)
{
    const PathForm form = GetParam();
    const fs::path disc = encrypted(kAacsAndBdplus);
    const std::string path = pathFor(disc, form);
    if (path.empty()) {
        GTEST_SKIP() << "genisoimage could not make the image";
    }
    BdPtr bd(bd_open(path.c_str(), nullptr));
    ASSERT_TRUE(bd);
    const BLURAY_DISC_INFO *info = bd_get_disc_info(bd.get());
    EXPECT_TRUE(info->aacs_handled);
    EXPECT_TRUE(info->bdplus_detected);
    // With bdplus_init never called nothing takes the BD+ layer off, so this case ends before the
    // comparison with the plain title.
    if (form == PathForm::Image) {
        EXPECT_FALSE(info->bdplus_handled) << "an image has no root to read";
        EXPECT_TRUE(log().calls("bdplus_init").empty());
        std::cout << formName(form) << ": bdplus_init not called\n";
        return;
    }
    EXPECT_TRUE(info->bdplus_handled);
    EXPECT_TRUE(readPlaylist(bd.get()) == plainTitle()) << "the title is not the plain one";
    // Rebuilt without a slash, so that adding one gives the same expected root for both folder
    // forms: "disc" and "disc/" must both arrive as "disc/". A link keeps its own name.
    const fs::path named = form == PathForm::SymbolicLink ? scratch_.path() / "link" : disc;
    const LogEntry init = onlyCall("bdplus_init");
    EXPECT_EQ(init.field("root"), named.string() + "/") << "the path as given, with one trailing slash";
    std::cout << formName(form) << ": bdplus_init root=" << init.field("root").value_or("?") << "\n";
}

INSTANTIATE_TEST_SUITE_P(Paths, RootedBdplus,
                         testing::Values(PathForm::Folder, PathForm::FolderWithSlash, PathForm::SymbolicLink,
                                         PathForm::Image),
                         [](const testing::TestParamInfo<PathForm> &form) { return testName(formName(form.param)); });

// ---------------------------------------------------------------- refused

class Refused : public StandinTest, public testing::WithParamInterface<AacsOutcome> {};

// An AACS failure does not make bd_open fail: the disc opens, and the refusal shows in the disc
// info, in the title's bytes and in the count of decrypted units.
TEST_P(Refused, OutcomeIsTheAacsErrorCodeAndNothingIsDecrypted)
{
    const AacsOutcome outcome = GetParam();
    BdPtr bd(bd_open(encrypted(Protection{.outcome = outcome}).c_str(), nullptr));
    ASSERT_TRUE(bd);
    const BLURAY_DISC_INFO *info = bd_get_disc_info(bd.get());
    EXPECT_TRUE(info->aacs_detected);
    EXPECT_TRUE(info->libaacs_detected);
    EXPECT_FALSE(info->aacs_handled);
    // The enum's values are the codes themselves, so NoCertificate expects -4 here.
    EXPECT_EQ(info->aacs_error_code, int(outcome));
    EXPECT_FALSE(readPlaylist(bd.get()) == plainTitle());
    bd.reset();
    EXPECT_EQ(onlyCall("aacs_close").field("decrypted_units"), "0");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, Refused,
                         testing::Values(AacsOutcome::CorruptDisc, AacsOutcome::NoConfig, AacsOutcome::NoProcessingKey,
                                         AacsOutcome::NoCertificate, AacsOutcome::CertificateRevoked,
                                         AacsOutcome::DriveFailed),
                         [](const testing::TestParamInfo<AacsOutcome> &row) {
                             // A test name cannot hold a minus sign, so -4 becomes "Code4".
                             return "Code" + std::to_string(-int(row.param));
                         });

TEST_F(StandinTest, RefusedBdplusLeavesItsLayerOnTheTitle)
{
    BdPtr bd(bd_open(encrypted(Protection{.bdplus = true, .bdplusRefused = true}).c_str(), nullptr));
    ASSERT_TRUE(bd);
    const BLURAY_DISC_INFO *info = bd_get_disc_info(bd.get());
    EXPECT_TRUE(info->aacs_handled);
    EXPECT_TRUE(info->bdplus_detected);
    EXPECT_FALSE(info->bdplus_handled);
    const auto title = readPlaylist(bd.get());
    // The BD+ layer changes four bytes of a packet in place and no lengths. An equal size with
    // different bytes therefore tells this case from one where AACS failed and units were lost.
    EXPECT_EQ(title.size(), plainTitle().size()) << "AACS still decrypts every unit";
    EXPECT_FALSE(title == plainTitle());
    EXPECT_EQ(onlyCall("bdplus_init").field("refused"), "yes");
}

TEST_F(StandinTest, PlainDiscNeverLoadsTheStandins)
{
    BdPtr bd(bd_open(plainDisc().dir.c_str(), nullptr));
    ASSERT_TRUE(bd);
    EXPECT_FALSE(bd_get_disc_info(bd.get())->aacs_detected);
    EXPECT_FALSE(bd_get_disc_info(bd.get())->libaacs_detected);
    EXPECT_TRUE(readPlaylist(bd.get()) == plainTitle());
    bd.reset();
    EXPECT_TRUE(log().entries().empty());
}

// ---------------------------------------------------------------- own file layer

// A folder given to libbluray as its file layer (bd_open_files), as an
// application does that reads the disc itself: no path reaches libbluray.
class FolderFiles {
public:
    // libbluray gets a bare pointer to this object as its handle, so the object has to outlive the
    // BLURAY that uses it.
    explicit FolderFiles(fs::path root) : root_(std::move(root)) {}

    // Offers no directory listing; what these tests read is opened by name through openFile().
    static BD_DIR_H *openDir(void *, const char *) { return nullptr; }

    static BD_FILE_H *openFile(void *handle, const char *relPath)
    {
        const fs::path file = static_cast<FolderFiles *>(handle)->root_ / relPath;
        FILE *stream = std::fopen(file.c_str(), "rb");
        if (stream == nullptr) {
            return nullptr;
        }
        // The braces zero the struct, so a callback not set below is null. The caller owns the
        // result and gives it back through close, which frees both the stream and the struct.
        auto *bdFile = new BD_FILE_H{};
        bdFile->internal = stream;
        bdFile->close = [](BD_FILE_H *f) {
            std::fclose(static_cast<FILE *>(f->internal));
            delete f;
        };
        // Returns the new position, or -1 when the seek fails. The lambdas capture nothing, as
        // they must to become plain function pointers; their stream travels in internal.
        bdFile->seek = [](BD_FILE_H *f, int64_t offset, int32_t origin) -> int64_t {
            FILE *s = static_cast<FILE *>(f->internal);
            return fseeko(s, offset, origin) == 0 ? int64_t(ftello(s)) : -1;
        };
        bdFile->tell = [](BD_FILE_H *f) -> int64_t { return ftello(static_cast<FILE *>(f->internal)); };
        bdFile->eof = [](BD_FILE_H *f) { return std::feof(static_cast<FILE *>(f->internal)); };
        bdFile->read = [](BD_FILE_H *f, uint8_t *buf, int64_t size) -> int64_t {
            // An element size of 1 makes the result a count of bytes: short at the end of the
            // file, then 0.
            return int64_t(std::fread(buf, 1, size_t(size), static_cast<FILE *>(f->internal)));
        };
        return bdFile;
    }

private:
    fs::path root_;
};

class OwnFileLayer : public StandinTest, public testing::WithParamInterface<bool> {};

// One flag decides each expectation. A key from the disc is read through the callback and gives
// the plain title with code 0; a drive key has no device path to work with and gives -6 and a
// title that differs.
TEST_P(OwnFileLayer, StandinGetsNoDeviceAndADriveKeyFails)
{
    const bool needsDrive = GetParam();
    // Declared before bd, so that it is destroyed after it, also when an assertion leaves the test
    // early.
    FolderFiles files(encrypted(Protection{.needsDrive = needsDrive}));
    BdPtr bd(bd_init());
    ASSERT_TRUE(bd_open_files(bd.get(), &files, FolderFiles::openDir, FolderFiles::openFile));
    const BLURAY_DISC_INFO *info = bd_get_disc_info(bd.get());
    EXPECT_EQ(bool(info->aacs_handled), !needsDrive);
    EXPECT_EQ(info->aacs_error_code, needsDrive ? int(AacsOutcome::DriveFailed) : 0);
    EXPECT_EQ(readPlaylist(bd.get()) == plainTitle(), !needsDrive);
    bd.reset();
    const LogEntry open = onlyCall("aacs_open_device");
    EXPECT_EQ(open.field("device"), "NULL");
    EXPECT_EQ(open.field("callback"), "yes");
}

INSTANTIATE_TEST_SUITE_P(Keys, OwnFileLayer, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &key) { return key.param ? "DriveKey" : "DiscKey"; });

} // namespace
