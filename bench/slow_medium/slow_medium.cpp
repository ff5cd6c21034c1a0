// SPDX-License-Identifier: LGPL-2.1-or-later
// A model of the slow media a set-top box plays from (a USB stick, a
// network share), preloaded into a benchmark: every call that reaches a file
// under QO_SLOW_ROOT is one request, charged a latency (QO_SLOW_LATENCY_US,
// default 1000) plus its bytes at a bandwidth (QO_SLOW_MBPS, default 30 MB/s).
// Requests are opens, path look-ups (stat), folder listings and reads; a
// seek, a close or an fstat of an open descriptor touch no medium. The
// charge is added up, not slept (QO_SLOW_SLEEP=1 sleeps it instead), so a
// benchmark reads it beside its own clock: qo_slow_medium_totals().
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Model {
    const char *root = nullptr;
    size_t rootLength = 0;
    uint64_t latencyNs = 1000000;
    double nsPerByte = 1e9 / 30e6;
    bool sleep = false;
};

const Model &model()
{
    static const Model m = [] {
        Model out;
        out.root = std::getenv("QO_SLOW_ROOT");
        out.rootLength = out.root != nullptr ? std::strlen(out.root) : 0;
        if (const char *us = std::getenv("QO_SLOW_LATENCY_US")) {
            out.latencyNs = std::strtoull(us, nullptr, 10) * 1000;
        }
        if (const char *mbps = std::getenv("QO_SLOW_MBPS")) {
            out.nsPerByte = 1e9 / (std::strtod(mbps, nullptr) * 1e6);
        }
        const char *sleep = std::getenv("QO_SLOW_SLEEP");
        out.sleep = sleep != nullptr && std::strcmp(sleep, "1") == 0;
        return out;
    }();
    return m;
}

std::atomic<uint64_t> gRequests{0};
std::atomic<uint64_t> gChargedNs{0};
std::atomic<uint64_t> gBytes{0};

constexpr int kMostDescriptors = 65536;
std::atomic<bool> gOnMedium[kMostDescriptors];

bool onMedium(const char *path)
{
    const Model &m = model();
    if (path == nullptr || m.rootLength == 0) {
        return false;
    }
    return std::strncmp(path, m.root, m.rootLength) == 0;
}

bool fdOnMedium(int fd)
{
    return fd >= 0 && fd < kMostDescriptors && gOnMedium[fd].load(std::memory_order_relaxed);
}

void mark(int fd, bool on)
{
    if (fd >= 0 && fd < kMostDescriptors) {
        gOnMedium[fd].store(on, std::memory_order_relaxed);
    }
}

void charge(uint64_t bytes)
{
    const Model &m = model();
    uint64_t ns = m.latencyNs + static_cast<uint64_t>(static_cast<double>(bytes) * m.nsPerByte);
    gRequests.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(bytes, std::memory_order_relaxed);
    gChargedNs.fetch_add(ns, std::memory_order_relaxed);
    if (m.sleep) {
        timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        nanosleep(&t, nullptr);
    }
}

template <typename Fn> Fn real(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// A path under the disc folder, or one relative to a descriptor on it (the
// plug-in walks a folder with openat and fstatat from the disc's root).
bool onMediumAt(int dirfd, const char *path)
{
    return onMedium(path) || (path != nullptr && path[0] != '/' && path[0] != '\0' && fdOnMedium(dirfd));
}

int opened(int fd, const char *path, int dirfd = AT_FDCWD)
{
    if (onMediumAt(dirfd, path)) {
        charge(0);
        mark(fd, fd >= 0);
    }
    return fd;
}

ssize_t readCharged(int fd, ssize_t got)
{
    if (fdOnMedium(fd)) {
        charge(got > 0 ? static_cast<uint64_t>(got) : 0);
    }
    return got;
}

template <typename Fn, typename... Args> int statCharged(const char *name, const char *path, Args... args)
{
    static Fn fn = real<Fn>(name);
    if (onMedium(path)) {
        charge(0);
    }
    return fn(args...);
}

} // namespace

extern "C" {

void qo_slow_medium_totals(uint64_t *requests, uint64_t *chargedNs, uint64_t *bytes)
{
    *requests = gRequests.load();
    *chargedNs = gChargedNs.load();
    *bytes = gBytes.load();
}

int open(const char *path, int flags, ...)
{
    static auto fn = real<int (*)(const char *, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(fn(path, flags, mode), path);
}

int open64(const char *path, int flags, ...)
{
    static auto fn = real<int (*)(const char *, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(fn(path, flags, mode), path);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    static auto fn = real<int (*)(int, const char *, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(fn(dirfd, path, flags, mode), path, dirfd);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    static auto fn = real<int (*)(int, const char *, int, ...)>("openat64");
    va_list args;
    va_start(args, flags);
    mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(fn(dirfd, path, flags, mode), path, dirfd);
}

// A copy of a descriptor on the medium is on it too; making it costs nothing.
int dup(int fd)
{
    static auto fn = real<int (*)(int)>("dup");
    int copy = fn(fd);
    if (fdOnMedium(fd)) {
        mark(copy, copy >= 0);
    }
    return copy;
}

int close(int fd)
{
    static auto fn = real<int (*)(int)>("close");
    mark(fd, false);
    return fn(fd);
}

ssize_t read(int fd, void *buf, size_t count)
{
    static auto fn = real<ssize_t (*)(int, void *, size_t)>("read");
    return readCharged(fd, fn(fd, buf, count));
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    static auto fn = real<ssize_t (*)(int, void *, size_t, off_t)>("pread");
    return readCharged(fd, fn(fd, buf, count, offset));
}

ssize_t pread64(int fd, void *buf, size_t count, off64_t offset)
{
    static auto fn = real<ssize_t (*)(int, void *, size_t, off64_t)>("pread64");
    return readCharged(fd, fn(fd, buf, count, offset));
}

ssize_t readv(int fd, const struct iovec *iov, int count)
{
    static auto fn = real<ssize_t (*)(int, const struct iovec *, int)>("readv");
    return readCharged(fd, fn(fd, iov, count));
}

DIR *opendir(const char *path)
{
    static auto fn = real<DIR *(*)(const char *)>("opendir");
    if (onMedium(path)) {
        charge(0);
    }
    return fn(path);
}

DIR *fdopendir(int fd)
{
    static auto fn = real<DIR *(*)(int)>("fdopendir");
    if (fdOnMedium(fd)) {
        charge(0);
    }
    return fn(fd);
}

// A look-up relative to a descriptor on the medium; an empty path with
// AT_EMPTY_PATH is the descriptor's own fstat, which is free.
int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags)
{
    static auto fn = real<int (*)(int, const char *, struct stat64 *, int)>("fstatat64");
    if (onMediumAt(dirfd, path)) {
        charge(0);
    }
    return fn(dirfd, path, st, flags);
}

int fstatat(int dirfd, const char *path, struct stat *st, int flags)
{
    static auto fn = real<int (*)(int, const char *, struct stat *, int)>("fstatat");
    if (onMediumAt(dirfd, path)) {
        charge(0);
    }
    return fn(dirfd, path, st, flags);
}

int __fxstatat64(int version, int dirfd, const char *path, struct stat64 *st, int flags)
{
    static auto fn = real<int (*)(int, int, const char *, struct stat64 *, int)>("__fxstatat64");
    if (onMediumAt(dirfd, path)) {
        charge(0);
    }
    return fn(version, dirfd, path, st, flags);
}

int stat(const char *path, struct stat *st)
{
    return statCharged<int (*)(const char *, struct stat *)>("stat", path, path, st);
}

int stat64(const char *path, struct stat64 *st)
{
    return statCharged<int (*)(const char *, struct stat64 *)>("stat64", path, path, st);
}

int lstat(const char *path, struct stat *st)
{
    return statCharged<int (*)(const char *, struct stat *)>("lstat", path, path, st);
}

int lstat64(const char *path, struct stat64 *st)
{
    return statCharged<int (*)(const char *, struct stat64 *)>("lstat64", path, path, st);
}

int __xstat64(int version, const char *path, struct stat64 *st)
{
    return statCharged<int (*)(int, const char *, struct stat64 *)>("__xstat64", path, version, path, st);
}

int access(const char *path, int mode)
{
    return statCharged<int (*)(const char *, int)>("access", path, path, mode);
}

} // extern "C"
