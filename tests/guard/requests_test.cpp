// SPDX-License-Identifier: LGPL-2.1-or-later
// What the file layer asks of the medium. On a USB stick or a network share
// every request is a round trip: a clip is read in large requests, not one
// per 6144-byte unit, and a navigation file the session has read is not
// read again while it is the same file. Neither may change a byte: a read
// that fails fails only its unit, as it does with libbluray alone, and a
// file that changed is read afresh. The requests are counted by this
// executable's open64, open, openat64, openat, read and close, which the plug-in and
// libbluray bind to at load.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "guard_disc.h"
#include "loaded_plugin.h"
#include "mkdisc.h"
#include "session.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The files of the watched folder: each descriptor's path, and per path the
// reads asked of it; one byte whose reads fail.
struct Ledger {
    std::mutex lock;
    std::string root;
    std::map<int, std::string> open;
    std::map<std::string, int> reads;
    std::map<std::string, int> opens; // files and folders alike
    std::string failingFile;
    int64_t failingByte = -1;
};

Ledger &ledger()
{
    static Ledger l;
    return l;
}

void opened(int fd, const char *path)
{
    Ledger &l = ledger();
    std::lock_guard<std::mutex> hold(l.lock);
    if (fd >= 0 && path != nullptr && !l.root.empty() && std::strncmp(path, l.root.c_str(), l.root.size()) == 0) {
        l.open[fd] = path + l.root.size();
        ++l.opens[path + l.root.size()];
    }
}

// Counts the read and answers whether it covers the failing byte.
bool readFails(int fd, size_t count)
{
    Ledger &l = ledger();
    std::lock_guard<std::mutex> hold(l.lock);
    auto file = l.open.find(fd);
    if (file == l.open.end()) {
        return false;
    }
    ++l.reads[file->second];
    if (file->second != l.failingFile) {
        return false;
    }
    off64_t at = lseek64(fd, 0, SEEK_CUR);
    return at <= l.failingByte && l.failingByte < at + static_cast<off64_t>(count);
}

template <typename Fn> Fn real(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace {

// Opens with the C library's own function and notes what was opened.
int openNoted(const char *name, const char *path, int flags, va_list args)
{
    using OpenFn = int (*)(const char *, int, ...);
    OpenFn fn = real<OpenFn>(name);
    int fd = fn(path, flags, (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0);
    opened(fd, path);
    return fd;
}

} // namespace

extern "C" int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = openNoted("open64", path, flags, args);
    va_end(args);
    return fd;
}

// libbluray's own reader calls open; the build's large-file headers name
// this file's open64, so the plain symbol is given by its name.
extern "C" int plainOpen(const char *path, int flags, ...) __asm__("open");
extern "C" int plainOpen(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = openNoted("open", path, flags, args);
    va_end(args);
    return fd;
}

namespace {

// The file layer opens a folder's files beneath its root's descriptor: the
// path noted is the one the descriptor names.
int openAtNoted(const char *name, int dir, const char *path, int flags, va_list args)
{
    using OpenAtFn = int (*)(int, const char *, int, ...);
    OpenAtFn fn = real<OpenAtFn>(name);
    int fd = fn(dir, path, flags, (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0);
    if (fd >= 0) {
        char named[4096];
        ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), named, sizeof named - 1);
        if (n > 0) {
            named[n] = '\0';
            opened(fd, named);
        }
    }
    return fd;
}

} // namespace

extern "C" int openat64(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = openAtNoted("openat64", dir, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int plainOpenAt(int dir, const char *path, int flags, ...) __asm__("openat");
extern "C" int plainOpenAt(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = openAtNoted("openat", dir, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" ssize_t read(int fd, void *buf, size_t count)
{
    static auto fn = real<ssize_t (*)(int, void *, size_t)>("read");
    if (readFails(fd, count)) {
        errno = EIO;
        return -1;
    }
    return fn(fd, buf, count);
}

extern "C" int close(int fd)
{
    static auto fn = real<int (*)(int)>("close");
    {
        Ledger &l = ledger();
        std::lock_guard<std::mutex> hold(l.lock);
        l.open.erase(fd);
    }
    return fn(fd);
}

namespace {

constexpr char kClip[] = "BDMV/STREAM/00001.m2ts";
constexpr int64_t kUnit = 6144;
constexpr int64_t kLargeRequest = 32 * kUnit;

class Requests : public ::testing::Test {
protected:
    void SetUp() override
    {
        qo_test::plugin();
        folder = std::make_unique<qo_test::TempFolder>("qo-guard-requests");
    }
    void TearDown() override
    {
        watch("");
        folder.reset();
    }
    fs::path makeDisc(const char *name, const char *preset)
    {
        fs::path dir = folder->path() / name;
        mkdisc::writeDisc(mkdisc::presetDescription(preset), dir);
        return dir;
    }
    // Counts from now on the requests on the files under root.
    static void watch(const std::string &root)
    {
        Ledger &l = ledger();
        std::lock_guard<std::mutex> hold(l.lock);
        l.root = root;
        l.reads.clear();
        l.opens.clear();
        l.failingFile.clear();
        l.failingByte = -1;
    }
    static void failReadsOf(const std::string &file, int64_t byte)
    {
        Ledger &l = ledger();
        std::lock_guard<std::mutex> hold(l.lock);
        l.failingFile = file;
        l.failingByte = byte;
    }
    static std::map<std::string, int> reads()
    {
        Ledger &l = ledger();
        std::lock_guard<std::mutex> hold(l.lock);
        return l.reads;
    }
    static std::map<std::string, int> opens()
    {
        Ledger &l = ledger();
        std::lock_guard<std::mutex> hold(l.lock);
        return l.opens;
    }
    static bool isNavigation(const std::string &file)
    {
        for (const char *end : {".mpls", ".clpi", "index.bdmv", "MovieObject.bdmv"}) {
            if (file.size() >= std::strlen(end) &&
                file.compare(file.size() - std::strlen(end), std::string::npos, end) == 0) {
                return true;
            }
        }
        return false;
    }
    std::unique_ptr<qo_test::TempFolder> folder;
};

// A whole play of a clip: before, one read per 6144-byte unit.
TEST_F(Requests, AClipIsReadInLargeRequests)
{
    fs::path dir = makeDisc("disc", "basic");
    const int64_t clipBytes = static_cast<int64_t>(fs::file_size(dir / kClip));
    watch(dir.string() + "/");
    guard_test::Session s = guard_test::playThroughPlugin("bluray:" + dir.string() + "?", false);
    ASSERT_EQ(s.findStream, 0);
    EXPECT_TRUE(s.ended);
    const int clipReads = reads()[kClip];
    // The play, its byte seek and its time seek each read from a new place.
    EXPECT_LE(clipReads, 3 * (clipBytes / kLargeRequest + 2)) << clipBytes << " bytes of clip";
    EXPECT_GT(clipReads, 0);
    std::printf("[ guard ] %lld bytes of clip in %d requests\n", static_cast<long long>(clipBytes), clipReads);
}

// A unit whose read fails is dropped by libbluray and the play goes on
// behind it; a large request over it must not drop its neighbours too.
TEST_F(Requests, AFailingReadFailsOnlyItsUnit)
{
    fs::path dir = makeDisc("disc", "basic");
    const int64_t clipBytes = static_cast<int64_t>(fs::file_size(dir / kClip));
    const size_t whole = guard_test::playWithLibbluray(dir.string(), 1).size();
    for (int64_t byte : {kUnit * 40 + 100, clipBytes / 2, clipBytes - kUnit - 1}) {
        SCOPED_TRACE("reads over clip byte " + std::to_string(byte) + " fail");
        watch(dir.string() + "/");
        failReadsOf(kClip, byte);
        guard_test::Session s = guard_test::playThroughPlugin("bluray:" + dir.string() + "?playlist=1", true);
        std::vector<unsigned char> alone = guard_test::playWithLibbluray(dir.string(), 1);
        watch("");
        ASSERT_EQ(s.findStream, 0);
        ASSERT_FALSE(alone.empty());
        EXPECT_EQ(s.played.size(), alone.size()) << "a failed read dropped more or less than libbluray alone";
        EXPECT_TRUE(s.played == alone) << "bytes differ from libbluray's under the same failing read";
        EXPECT_LT(alone.size(), whole) << "the failing read failed nothing";
    }
}

// Every open of a file walks from the disc's root one folder at a time; a
// folder on the way is opened once a disc open, not once a file in it.
TEST_F(Requests, AFolderOnTheWayIsOpenedOnceNotOnceAFile)
{
    fs::path dir = makeDisc("disc", "titles");
    watch(dir.string() + "/");
    guard_test::Session s = guard_test::playThroughPlugin("bluray:" + dir.string() + "?", false);
    ASSERT_EQ(s.findStream, 0);
    const std::map<std::string, int> counted = opens();
    int playlistOpens = 0;
    for (const auto &[name, count] : counted) {
        if (name.rfind("BDMV/PLAYLIST/", 0) == 0) {
            playlistOpens += count;
        }
    }
    const int folderOpens = counted.count("BDMV/PLAYLIST") != 0 ? counted.at("BDMV/PLAYLIST") : 0;
    EXPECT_GT(playlistOpens, 3);
    // Each disc open: the walk once, and libbluray's listings of the folder.
    EXPECT_LT(folderOpens, playlistOpens) << "BDMV/PLAYLIST opened again for each playlist in it";
    std::printf("[ guard ] BDMV/PLAYLIST opened %d times for %d opens of its playlists\n", folderOpens, playlistOpens);
}

// The byte source's open, the catalogue's and libbluray's own reads: each
// navigation file once in the session. Before, every open read them again.
TEST_F(Requests, ASessionReadsEachNavigationFileOnce)
{
    fs::path dir = makeDisc("disc", "titles");
    watch(dir.string() + "/");
    guard_test::Session s = guard_test::playThroughPlugin("bluray:" + dir.string() + "?", false);
    ASSERT_EQ(s.findStream, 0);
    int navigationFiles = 0;
    for (const auto &[file, count] : reads()) {
        if (isNavigation(file)) {
            ++navigationFiles;
            EXPECT_EQ(count, 1) << file << " read again though it did not change";
        }
    }
    EXPECT_GT(navigationFiles, 3);
}

// Two byte sources on one disc share a session; a playlist rewritten
// between their opens (the same bytes, a new modification time) is read
// again by the second, the files left alone are not.
TEST_F(Requests, AFileChangedInTheSessionIsReadAfresh)
{
    fs::path dir = makeDisc("disc", "basic");
    const std::string locator = "bluray:" + dir.string() + "?playlist=1";
    const std::string playlist = "BDMV/PLAYLIST/00001.mpls";
    const auto &p = qo_test::protocol();
    watch(dir.string() + "/");
    QO_HANDLE first = 0;
    ASSERT_EQ(p.url_open(locator.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &first), 0);
    const std::map<std::string, int> before = reads();
    ASSERT_EQ(before.at(playlist), 1);
    struct timeval later[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes((dir / playlist).c_str(), later), 0);
    QO_HANDLE second = 0;
    ASSERT_EQ(p.url_open(locator.c_str(), QO_FORMAT_URL_OPEN_RDONLY, &second), 0);
    const std::map<std::string, int> after = reads();
    EXPECT_EQ(after.at(playlist), 2) << "a changed playlist served from the copy of the one before";
    EXPECT_EQ(after.at("BDMV/index.bdmv"), before.at("BDMV/index.bdmv")) << "an unchanged file read again";
    EXPECT_EQ(p.url_close(second), 0);
    EXPECT_EQ(p.url_close(first), 0);
}

// Two discs open at once in one process, each with its own session: each
// byte source delivers its own disc's title.
TEST_F(Requests, TwoDiscsInOneProcessDoNotMix)
{
    const fs::path discs[] = {makeDisc("one", "basic"), makeDisc("two", "multiclip")};
    const auto &p = qo_test::protocol();
    auto firstBytes = [&](QO_HANDLE h) {
        std::vector<unsigned char> bytes(0x12000);
        bytes.resize(static_cast<size_t>(std::max(0, p.url_read(h, bytes.data(), static_cast<QO_S32>(bytes.size())))));
        return bytes;
    };
    std::vector<unsigned char> alone[2];
    for (int i = 0; i < 2; ++i) {
        QO_HANDLE h = 0;
        ASSERT_EQ(p.url_open(("bluray:" + discs[i].string() + "?").c_str(), QO_FORMAT_URL_OPEN_RDONLY, &h), 0);
        alone[i] = firstBytes(h);
        p.url_close(h);
    }
    ASSERT_NE(alone[0], alone[1]) << "the two discs must differ";
    QO_HANDLE both[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(p.url_open(("bluray:" + discs[i].string() + "?").c_str(), QO_FORMAT_URL_OPEN_RDONLY, &both[i]), 0);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(firstBytes(both[i]), alone[i]) << discs[i].filename();
        p.url_close(both[i]);
    }
}

} // namespace
