// SPDX-License-Identifier: LGPL-2.1-or-later
#include "path_watch.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace guard_test {
// Defines the process's own open64, openat64, __fxstatat64 and __xstat64, so that calls bound to
// these names run here first. Each finds the real function, then hands the call to one shared
// wrapper, which tells the watch in force before and after it. With no watch set, the call goes
// straight through.
std::atomic<PathWatch *> gPathWatch{nullptr};
}

namespace {

using guard_test::Access;

// The absolute path of name beneath the folder dirFd.
std::string pathAt(int dirFd, const char *name)
{
    if (name[0] == '/' || dirFd == AT_FDCWD) {
        return name;
    }
    char link[64];
    char dir[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    // readlink writes no terminating zero, so the length n bounds the string built below. With
    // descriptor 7 open on /tmp/disc, BDMV/index.bdmv becomes /tmp/disc/BDMV/index.bdmv.
    ssize_t n = readlink(link, dir, sizeof dir - 1);
    if (n <= 0) {
        return name;
    }
    return std::string(dir, size_t(n)) + "/" + name;
}

// Runs the access between the watch's before and after.
template <typename Call> auto watched(Access access, int dirFd, const char *name, Call call)
{
    // Loaded once, so before and after reach the same watch even if the global changes during the
    // call.
    guard_test::PathWatch *watch = guard_test::gPathWatch.load();
    if (watch == nullptr || name == nullptr) {
        return call();
    }
    std::string path = pathAt(dirFd, name);
    watch->before(access, path);
    auto result = call();
    watch->after(access, path);
    return result;
}

mode_t modeOf(int flags, va_list args)
{
    // The caller passes a mode only with some flags; reading an argument that was not passed is
    // undefined.
    return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

template <typename Fn> Fn next(const char *name)
{
    // RTLD_NEXT skips this executable's own definition, which would otherwise call itself without
    // end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int open64(const char *path, int flags, ...)
{
    using OpenFn = int (*)(const char *, int, ...);
    static OpenFn real = next<OpenFn>("open64");
    va_list args;
    va_start(args, flags);
    mode_t mode = modeOf(flags, args);
    va_end(args);
    return watched(Access::Open, AT_FDCWD, path, [&] { return real(path, flags, mode); });
}

extern "C" int openat64(int dirFd, const char *name, int flags, ...)
{
    using OpenAtFn = int (*)(int, const char *, int, ...);
    static OpenAtFn real = next<OpenAtFn>("openat64");
    va_list args;
    va_start(args, flags);
    mode_t mode = modeOf(flags, args);
    va_end(args);
    return watched(Access::Open, dirFd, name, [&] { return real(dirFd, name, flags, mode); });
}

extern "C" int __fxstatat64(int version, int dirFd, const char *name, struct stat64 *buf, int flags)
{
    using StatAtFn = int (*)(int, int, const char *, struct stat64 *, int);
    static StatAtFn real = next<StatAtFn>("__fxstatat64");
    // Relative names are resolved against dirFd for the watch only; the real call gets its
    // arguments unchanged.
    return watched(Access::Look, dirFd, name, [&] { return real(version, dirFd, name, buf, flags); });
}

extern "C" int __xstat64(int version, const char *path, struct stat64 *buf)
{
    using StatFn = int (*)(int, const char *, struct stat64 *);
    static StatFn real = next<StatFn>("__xstat64");
    return watched(Access::Look, AT_FDCWD, path, [&] { return real(version, path, buf); });
}
