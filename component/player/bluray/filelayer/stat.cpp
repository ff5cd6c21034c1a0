// SPDX-License-Identifier: LGPL-2.1-or-later
// fstat, fstatat and stat through __fxstat64, __fxstatat64 and __xstat64,
// the entry points every glibc since 2.4 exports: the plain symbols of
// current headers need glibc 2.33, which the player's platform need not
// have. The 64-bit forms keep large sizes and inode numbers on 32-bit
// targets from failing with EOVERFLOW.
#include "filelayer/stat.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

// Turns stat records into the layer's file types, sizes and identities, asking either of an open
// descriptor or of a name. guardLookAt notes a name's device and inode before it is opened, and
// guardSameFile later tells whether the descriptor then opened is that same file. guardPathIs
// makes the same comparison for a path, while guardFileIdentity also takes size and times, so that
// a changed file counts as another.
extern "C" int __fxstat64(int version, int fd, struct stat64 *buf);
extern "C" int __fxstatat64(int version, int dirFd, const char *path, struct stat64 *buf, int flags);
extern "C" int __xstat64(int version, const char *path, struct stat64 *buf);

namespace {
#if defined(__x86_64__)
// Tells the C library which struct stat64 layout to fill, so it must match the build target.
constexpr int kStatVersion = 1; // _STAT_VER_LINUX
#else
constexpr int kStatVersion = 3; // _STAT_VER_LINUX of 32-bit ARM
#endif

GUARD_FILE_TYPE_E typeOf(const struct stat64 &st)
{
    if (S_ISREG(st.st_mode)) {
        return GUARD_FILE_REGULAR;
    }
    if (S_ISDIR(st.st_mode)) {
        return GUARD_FILE_DIRECTORY;
    }
    if (S_ISLNK(st.st_mode)) {
        return GUARD_FILE_LINK;
    }
    return S_ISBLK(st.st_mode) ? GUARD_FILE_BLOCK_DEVICE : GUARD_FILE_OTHER;
}

// Reads errno, so call it straight after the failed look. ENOTDIR counts as absent: "a/b" cannot
// exist when "a" is a regular file. Other errors, such as EACCES, give GUARD_FILE_OTHER, so an
// unreadable name is not taken for a missing one.
GUARD_FILE_TYPE_E failedLook()
{
    return errno == ENOENT || errno == ENOTDIR ? GUARD_FILE_ABSENT : GUARD_FILE_OTHER;
}
} // namespace

GUARD_FILE_TYPE_E guardFileType(int fd, uint64_t *size)
{
    struct stat64 st;
    *size = 0;
    if (__fxstat64(kStatVersion, fd, &st) != 0) {
        return GUARD_FILE_OTHER;
    }
    *size = (uint64_t)st.st_size;
    return typeOf(st);
}

GUARD_FILE_TYPE_E guardLookAt(int dirFd, const char *name, uint64_t *size, uint64_t identity[2])
{
    struct stat64 st;
    *size = 0;
    // On failure identity is left unwritten, while size is already 0.
    if (__fxstatat64(kStatVersion, dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return failedLook();
    }
    *size = (uint64_t)st.st_size;
    identity[0] = (uint64_t)st.st_dev;
    identity[1] = (uint64_t)st.st_ino;
    return typeOf(st);
}

// A descriptor that cannot be examined counts as a different file.
bool guardSameFile(int fd, const uint64_t identity[2])
{
    struct stat64 st;
    return __fxstat64(kStatVersion, fd, &st) == 0 && (uint64_t)st.st_dev == identity[0] &&
           (uint64_t)st.st_ino == identity[1];
}

GUARD_FILE_TYPE_E guardPathType(const char *path)
{
    struct stat64 st;
    if (__xstat64(kStatVersion, path, &st) != 0) {
        return failedLook();
    }
    return typeOf(st);
}

bool guardPathIs(const char *path, int fd)
{
    struct stat64 st;
    if (__xstat64(kStatVersion, path, &st) != 0) {
        return false;
    }
    uint64_t identity[2] = {(uint64_t)st.st_dev, (uint64_t)st.st_ino};
    return guardSameFile(fd, identity);
}

// Sessions compare this struct with memcmp, so every field must be set and none may bring padding.
// On failure id is untouched; callers zero it themselves.
bool guardFileIdentity(int fd, GUARD_FILE_ID_S *id)
{
    struct stat64 st;
    if (__fxstat64(kStatVersion, fd, &st) != 0) {
        return false;
    }
    id->u64Device = (uint64_t)st.st_dev;
    id->u64Inode = (uint64_t)st.st_ino;
    id->u64Size = (uint64_t)st.st_size;
    id->as64Modified[0] = (int64_t)st.st_mtim.tv_sec;
    id->as64Modified[1] = (int64_t)st.st_mtim.tv_nsec;
    id->as64Changed[0] = (int64_t)st.st_ctim.tv_sec;
    id->as64Changed[1] = (int64_t)st.st_ctim.tv_nsec;
    return true;
}
