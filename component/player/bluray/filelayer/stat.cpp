// SPDX-License-Identifier: LGPL-2.1-or-later
// fstat through __fxstat64, the entry point every glibc since 2.4 exports:
// the fstat symbol of current headers needs glibc 2.33, which the player's
// platform need not have. The 64-bit form keeps large sizes and inode
// numbers on 32-bit targets from failing with EOVERFLOW.
#include "filelayer/stat.h"

#include <sys/stat.h>

extern "C" int __fxstat64(int version, int fd, struct stat64 *buf);

namespace {
#if defined(__x86_64__)
constexpr int kStatVersion = 1; // _STAT_VER_LINUX
#else
constexpr int kStatVersion = 3; // _STAT_VER_LINUX of 32-bit ARM
#endif
} // namespace

GUARD_FILE_TYPE_E guardFileType(int fd, uint64_t *size)
{
    struct stat64 st;
    *size = 0;
    if (__fxstat64(kStatVersion, fd, &st) != 0) {
        return GUARD_FILE_OTHER;
    }
    *size = (uint64_t)st.st_size;
    if (S_ISREG(st.st_mode)) {
        return GUARD_FILE_REGULAR;
    }
    if (S_ISDIR(st.st_mode)) {
        return GUARD_FILE_DIRECTORY;
    }
    return S_ISBLK(st.st_mode) ? GUARD_FILE_BLOCK_DEVICE : GUARD_FILE_OTHER;
}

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
