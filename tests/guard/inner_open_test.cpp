// SPDX-License-Identifier: LGPL-2.1-or-later
// What libbluray's own open of a disc reads before it returns (the inner
// handle of an encrypted folder or an image: the decryption libraries'
// files, the index, the META XML, the BD-J identity), made hostile: each
// file a FIFO, or one byte past its kind's bound, in an encrypted folder
// and in images, and each swapped for a FIFO or a huge file right after
// the plug-in first looked at it. The open must end cleanly (never hang,
// within 32 MiB of peak memory), with a line that names the file; it plays
// only where the file is not needed. libbluray alone hangs on the FIFOs and
// reads the huge files whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "alloc_fault.h"
#include "encrypted_disc.h"
#include "guard_disc.h"
#include "loaded_plugin.h"
#include "path_watch.h"
#include "temp_folder.h"
#include "watched_session.h"

namespace {

namespace fs = std::filesystem;
using namespace guard_test::watched;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr long kPeakKiB = 32 * 1024;

// A file of the inner open, with its kind's bound; made where the
// generated disc has none.
struct InnerFile {
    const char *name;
    const char *file;
    uint64_t bound;
    bool decryption;  // the disc cannot be opened without it sound
    bool read = true; // by the open of this disc (a BD-J disc's only: false)
};

const InnerFile kInnerFiles[] = {
    {"unit_keys", "AACS/Unit_Key_RO.inf", 16 * kMiB, true},
    {"media_key_block", "AACS/MKB_RO.inf", 16 * kMiB, true},
    {"duplicate_media_key_block", "AACS/DUPLICATE/MKB_RO.inf", 16 * kMiB, true},
    {"bdplus_code", "BDSVM/00000.svm", 8 * kMiB, true},
    {"index", "BDMV/index.bdmv", 1 * kMiB, false},
    {"disc_library_xml", "BDMV/META/DL/bdmt_eng.xml", 1 * kMiB, false},
    {"chapter_names_xml", "BDMV/META/TN/tnmt_eng_00001.xml", 1 * kMiB, false},
    {"bdj_identity", "CERTIFICATE/id.bdmv", 1 * kMiB, false, false},
};

void PrintTo(const InnerFile &f, std::ostream *os)
{
    *os << f.name;
}

long maxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void makeFifo(const fs::path &file)
{
    fs::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0) << file;
}

class InnerOpen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qo_test::plugin();
        ASSERT_TRUE(alloc_fault::watchLibrary("libbluraydemuxer"));
    }
    void SetUp() override
    {
        folder = std::make_unique<qo_test::TempFolder>("qo-guard-inner");
        root = folder->path();
        plain = root / "plain";
        mkdisc::writeDisc(guard_test::twoTitles(false), plain);
        environment = std::make_unique<qo_decrypt::StandinEnvironment>(root / "decrypt.log");
    }
    void TearDown() override
    {
        environment.reset();
        folder.reset();
    }

    // An encrypted copy with every file of the table present.
    fs::path encryptedDisc(const std::string &name)
    {
        fs::path disc = root / name;
        qo_decrypt::encryptedCopy(plain, disc, qo_decrypt::Protection{});
        for (const InnerFile &f : kInnerFiles) {
            if (!fs::exists(disc / f.file)) {
                fs::create_directories((disc / f.file).parent_path());
                std::FILE *out = std::fopen((disc / f.file).c_str(), "wb");
                std::fputs("<?xml version=\"1.0\"?><disclib/>", out);
                std::fclose(out);
            }
        }
        return disc;
    }

    // The session on path, its time and peak memory printed.
    Outcome timed(const std::string &path, const std::string &what)
    {
        long before = maxRssKiB();
        auto start = std::chrono::steady_clock::now();
        Outcome o = runWatched("bluray:" + path + "?playlist=1");
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        long grown = maxRssKiB() - before;
        std::printf("[ inner ] %s: find-stream %d in %lld ms, peak memory +%ld KiB\n", what.c_str(),
                    o.session.findStream, static_cast<long long>(ms.count()), grown);
        EXPECT_LT(grown, kPeakKiB) << "KiB of peak memory";
        return o;
    }

    std::unique_ptr<qo_test::TempFolder> folder;
    fs::path root, plain;
    std::unique_ptr<qo_decrypt::StandinEnvironment> environment;
};

// Refused with the file named; a file the disc plays without may instead
// be left out, the disc playing.
void expectEndsCleanly(const Outcome &o, const InnerFile &f)
{
    if (!f.read) { // the folder's inner handle opens nothing it does not read
        expectPlays(o);
        return;
    }
    std::string line = std::string("refused ") + f.file;
    if (f.decryption) {
        expectRefused(o, line);
        return;
    }
    expectClean(o);
    EXPECT_NE(o.diagnostics.find(line), std::string::npos) << o.diagnostics;
    if (o.session.findStream == 0) {
        EXPECT_TRUE(o.session.ended);
    }
}

class InnerFileTest : public InnerOpen, public ::testing::WithParamInterface<InnerFile> {};

TEST_P(InnerFileTest, AFifoInAnEncryptedFolder)
{
    const InnerFile &f = GetParam();
    fs::path disc = encryptedDisc("disc");
    makeFifo(disc / f.file);
    expectEndsCleanly(timed(disc.string(), std::string(f.file) + " a FIFO, encrypted folder"), f);
}

TEST_P(InnerFileTest, OneBytePastItsBoundInAnEncryptedFolder)
{
    const InnerFile &f = GetParam();
    fs::path disc = encryptedDisc("disc");
    fs::resize_file(disc / f.file, f.bound + 1);
    expectEndsCleanly(timed(disc.string(), std::string(f.file) + " one byte past its bound, encrypted folder"), f);
}

// In an image every file of the inner open is looked at before it opens:
// one past its bound is refused, encrypted or not, and within the bound
// the image plays.
TEST_P(InnerFileTest, OneBytePastItsBoundInAnImage)
{
    const InnerFile &f = GetParam();
    for (bool encrypted : {true, false}) {
        SCOPED_TRACE(encrypted ? "encrypted image" : "plain image");
        fs::path disc = encryptedDisc(encrypted ? "encrypted" : "plain-copy");
        if (!encrypted) {
            fs::remove_all(disc);
            fs::copy(plain, disc, fs::copy_options::recursive);
            fs::create_directories((disc / f.file).parent_path());
            std::FILE *out = std::fopen((disc / f.file).c_str(), "ab");
            std::fclose(out);
        }
        fs::resize_file(disc / f.file, f.bound + 1);
        fs::path image = root / (disc.filename().string() + ".iso");
        if (!guard_test::writeImage(disc, image)) {
            GTEST_SKIP() << "genisoimage is not installed";
        }
        fs::remove_all(disc);
        expectRefused(timed(image.string(), std::string(f.file) + " one byte past its bound, image"),
                      std::string("refused ") + f.file + ": larger than any such file of a real disc");
        fs::remove(image);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, InnerFileTest, ::testing::ValuesIn(kInnerFiles),
                         [](const auto &info) { return std::string(info.param.name); });

// A file changed right after the plug-in's first look at it (a process
// renaming files on a network share): replaced by a FIFO, or grown to
// 1.9 GiB. What the inner handle reads is what the layer checks as it
// opens, so neither reaches libbluray.
enum class Change { Fifo, Grown };

struct SwapRow {
    const char *name;
    const char *file;
    Change change;
    bool decryption;
};

const SwapRow kSwapRows[] = {
    {"media_key_block_becomes_a_fifo", "AACS/MKB_RO.inf", Change::Fifo, true},
    {"unit_keys_grow", "AACS/Unit_Key_RO.inf", Change::Grown, true},
    {"index_becomes_a_fifo", "BDMV/index.bdmv", Change::Fifo, false},
    {"index_grows", "BDMV/index.bdmv", Change::Grown, false},
    {"clip_becomes_a_fifo", "BDMV/STREAM/00001.m2ts", Change::Fifo, true},
    {"disc_library_xml_becomes_a_fifo", "BDMV/META/DL/bdmt_eng.xml", Change::Fifo, false},
    {"disc_library_xml_grows", "BDMV/META/DL/bdmt_eng.xml", Change::Grown, false},
};

void PrintTo(const SwapRow &row, std::ostream *os)
{
    *os << row.name;
}

// Changes target once, right after the first look at or open of it.
struct ChangeAfterFirstAccess : guard_test::PathWatch {
    ChangeAfterFirstAccess(std::string target, Change change) : target(std::move(target)), change(change) {}
    void after(guard_test::Access, const std::string &path) override
    {
        if (done || path != target) {
            return;
        }
        done = true;
        std::string staged = target + ".staged";
        if (change == Change::Fifo) {
            mkfifo(staged.c_str(), 0644);
        } else {
            fs::copy_file(target, staged);
            fs::resize_file(staged, (19ull << 30) / 10);
        }
        std::rename(staged.c_str(), target.c_str());
    }
    std::string target;
    Change change;
    bool done = false;
};

class SwapTest : public InnerOpen, public ::testing::WithParamInterface<SwapRow> {};

TEST_P(SwapTest, AFileChangedAfterItsCheckNeverReachesLibbluray)
{
    const SwapRow &row = GetParam();
    fs::path disc = encryptedDisc("disc");
    ChangeAfterFirstAccess swap((disc / row.file).string(), row.change);
    Outcome o;
    {
        guard_test::Watching watching(swap);
        o = timed(disc.string(), std::string(row.file) + " changed after its first look, encrypted folder");
    }
    ASSERT_TRUE(swap.done) << "the file was never looked at";
    expectEndsCleanly(o, InnerFile{row.name, row.file, 0, row.decryption});
}

INSTANTIATE_TEST_SUITE_P(Names, SwapTest, ::testing::ValuesIn(kSwapRows),
                         [](const auto &info) { return std::string(info.param.name); });

// The image itself replaced by a FIFO right after the plug-in's first look
// at it, or right after it opened it: never opened blocking, never read by
// name again (the inner handle reads the descriptor that was checked); the
// demuxer's own open of the disc then finds the FIFO and is refused.
struct ImageSwap {
    const char *name;
    guard_test::Access after;
};

struct FifoAfter : guard_test::PathWatch {
    FifoAfter(std::string target, guard_test::Access access) : target(std::move(target)), access(access) {}
    void after(guard_test::Access a, const std::string &path) override
    {
        if (!done && a == access && path == target) {
            done = true;
            std::string staged = target + ".staged";
            mkfifo(staged.c_str(), 0644);
            std::rename(staged.c_str(), target.c_str());
        }
    }
    std::string target;
    guard_test::Access access;
    bool done = false;
};

TEST_F(InnerOpen, AnImageReplacedByAFifoAfterItsCheck)
{
    const ImageSwap swaps[] = {{"after its first look", guard_test::Access::Look},
                               {"after its open", guard_test::Access::Open}};
    for (const ImageSwap &swap : swaps) {
        SCOPED_TRACE(swap.name);
        fs::path image = root / "disc.iso";
        fs::remove(image);
        if (!guard_test::writeImage(plain, image)) {
            GTEST_SKIP() << "genisoimage is not installed";
        }
        FifoAfter toFifo(image.string(), swap.after);
        Outcome o;
        {
            guard_test::Watching watching(toFifo);
            o = timed(image.string(), std::string("image replaced by a FIFO ") + swap.name);
        }
        EXPECT_TRUE(toFifo.done);
        expectClean(o);
        EXPECT_EQ(o.session.findStream, -1);
    }
}

// AACS/DUPLICATE a link out of the disc, to /proc, /sys or /dev: refused
// as a link, and nothing beneath it looked at or opened (before, the check
// opened every entry it listed there; opening a device can act).
TEST_F(InnerOpen, ALinkOutOfTheDiscIsNeverFollowed)
{
    struct Beneath : guard_test::PathWatch {
        void before(guard_test::Access, const std::string &path) override { accesses += path.rfind(prefix, 0) == 0; }
        std::string prefix;
        int accesses = 0;
    };
    int n = 0;
    for (const char *target : {"/proc", "/sys", "/dev"}) {
        SCOPED_TRACE(target);
        fs::path disc = encryptedDisc("disc" + std::to_string(n++));
        fs::remove_all(disc / "AACS/DUPLICATE");
        fs::create_directory_symlink(target, disc / "AACS/DUPLICATE");
        Beneath watch;
        watch.prefix = std::string(target) + "/";
        Outcome o;
        {
            guard_test::Watching watching(watch);
            o = timed(disc.string(), std::string("AACS/DUPLICATE a link to ") + target);
        }
        expectRefused(o, "refused AACS/DUPLICATE: a symbolic link");
        EXPECT_EQ(watch.accesses, 0) << "looks and opens beneath " << target;
    }
}

// A disc named by its BDMV folder is the disc, encrypted or not.
TEST_F(InnerOpen, AnEncryptedDiscNamedByItsBdmvFolderPlays)
{
    fs::path disc = root / "encrypted";
    qo_decrypt::encryptedCopy(plain, disc, qo_decrypt::Protection{});
    const std::vector<unsigned char> title = guard_test::playWithLibbluray(plain.string(), 1);
    ASSERT_FALSE(title.empty());
    for (const fs::path &named : {plain / "BDMV", disc / "BDMV", disc / "BDMV/"}) {
        SCOPED_TRACE(named.string());
        guard_test::Session s = guard_test::playThroughPlugin("bluray:" + named.string() + "?playlist=1", true);
        EXPECT_EQ(s.findStream, 0);
        EXPECT_TRUE(s.ended);
        EXPECT_TRUE(s.played == title) << "not the plain title";
    }
}

} // namespace
