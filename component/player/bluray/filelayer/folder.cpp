// SPDX-License-Identifier: LGPL-2.1-or-later
// A folder's files, beneath the descriptor of its root: each name is walked
// one folder at a time with O_NOFOLLOW (a link anywhere below the root is
// refused, so nothing leads out of the disc's tree, to /proc or /dev), the
// last one looked at with fstatat before it is opened, and opened
// non-blocking only when it is a regular file; the open descriptor must
// then be the file looked at. With the 64-bit calls (clips of 2 GiB and
// more, large inode numbers).
#include "filelayer/folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "filelayer/handles.h"

namespace {

constexpr int kRootFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The kept folder named by the first length bytes of relPath: its slot, or -1.
int keptFolder(const BLURAY_GUARD_DISC_S *disc, const char *relPath, size_t length)
{
    for (int i = 0; i < disc->u8KeptFolders; ++i) {
        if (strlen(disc->aszFolder[i]) == length && memcmp(disc->aszFolder[i], relPath, length) == 0) {
            return i;
        }
    }
    return -1;
}

// Keeps a copy of dir, the folder named by the first length bytes of
// relPath, while there is room.
void keepFolder(BLURAY_GUARD_DISC_S *disc, int dir, const char *relPath, size_t length)
{
    const size_t slots = sizeof disc->as32FolderFd / sizeof disc->as32FolderFd[0];
    if (!disc->bKeepFolders || disc->u8KeptFolders >= slots || length >= sizeof disc->aszFolder[0]) {
        return;
    }
    int kept = dup(dir);
    if (kept < 0) {
        return;
    }
    memcpy(disc->aszFolder[disc->u8KeptFolders], relPath, length);
    disc->aszFolder[disc->u8KeptFolders][length] = '\0';
    disc->as32FolderFd[disc->u8KeptFolders++] = kept;
}

// The folder holding relPath's last name, beneath the root (a descriptor
// the caller closes), that name in last; -1 when a folder on the way is
// absent, not a folder, or a link. A kept folder starts the walk.
int openParent(BLURAY_GUARD_DISC_S *disc, const char *relPath, char *last, size_t capacity)
{
    const char *lastSlash = strrchr(relPath, '/');
    size_t folderLength = lastSlash != NULL ? (size_t)(lastSlash - relPath) : 0;
    const char *at = relPath;
    int dir = -1;
    int kept = keptFolder(disc, relPath, folderLength);
    if (kept >= 0) {
        dir = dup(disc->as32FolderFd[kept]);
        at = lastSlash != NULL ? lastSlash + 1 : relPath;
    } else {
        dir = disc->bRootOpen ? dup(disc->s32RootFd) : open64(disc->aszRoot, kRootFlags);
    }
    while (dir >= 0) {
        const char *slash = strchr(at, '/');
        size_t length = slash != NULL ? (size_t)(slash - at) : strlen(at);
        if (length >= capacity) {
            close(dir);
            return -1;
        }
        memcpy(last, at, length);
        last[length] = '\0';
        if (slash == NULL) {
            if (kept < 0) {
                keepFolder(disc, dir, relPath, folderLength);
            }
            return dir;
        }
        int next = length == 0 ? dup(dir) : openat64(dir, last, kFolderFlags);
        int failure = errno; // what the callers tell absent from refused by
        close(dir);
        errno = failure;
        dir = next;
        at = slash + 1;
    }
    return -1;
}

const char *refusalOf(GUARD_FILE_TYPE_E type)
{
    return type == GUARD_FILE_LINK ? "a symbolic link (a disc holds none)" : "not a regular file";
}

} // namespace

bool guardOpenFolderRoot(BLURAY_GUARD_DISC_S *disc)
{
    // The root itself may be a link (a disc's folder named elsewhere).
    disc->s32RootFd = open64(disc->aszRoot, kRootFlags);
    disc->bRootOpen = disc->s32RootFd >= 0;
    return disc->bRootOpen;
}

void guardKeepFolders(BLURAY_GUARD_DISC_S *disc)
{
    disc->bKeepFolders = 1;
}

void guardLetGoOfFolders(BLURAY_GUARD_DISC_S *disc)
{
    for (int i = 0; i < disc->u8KeptFolders; ++i) {
        close(disc->as32FolderFd[i]);
    }
    disc->u8KeptFolders = 0;
    disc->bKeepFolders = 0;
}

void guardCloseFolderRoot(BLURAY_GUARD_DISC_S *disc)
{
    if (disc->bRootOpen) {
        close(disc->s32RootFd);
        disc->bRootOpen = 0;
    }
}

GUARD_FILE_TYPE_E guardFolderLook(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size)
{
    char name[256];
    *size = 0;
    int dir = openParent(disc, relPath, name, sizeof name);
    if (dir < 0) {
        return errno == ENOENT || errno == ENOTDIR ? GUARD_FILE_ABSENT : GUARD_FILE_OTHER;
    }
    uint64_t identity[2];
    GUARD_FILE_TYPE_E type = guardLookAt(dir, name, size, identity);
    close(dir);
    return type;
}

int guardOpenRegular(BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason)
{
    char name[256];
    *reason = NULL;
    int dir = openParent(disc, relPath, name, sizeof name);
    if (dir < 0) {
        *reason = errno == ENOENT || errno == ENOTDIR ? NULL
                  : errno == ELOOP                    ? refusalOf(GUARD_FILE_LINK)
                                                      : "cannot be opened";
        return -1;
    }
    uint64_t identity[2];
    GUARD_FILE_TYPE_E type = guardLookAt(dir, name, size, identity);
    int fd = type == GUARD_FILE_REGULAR ? openat64(dir, name, kFileFlags) : -1;
    int openError = errno;
    close(dir);
    if (type == GUARD_FILE_ABSENT) {
        return -1;
    }
    if (type != GUARD_FILE_REGULAR) {
        *reason = refusalOf(type);
        return -1;
    }
    // A link put in its place between the look and the open was not followed.
    if (fd < 0) {
        *reason = openError == ELOOP ? "changed while being opened" : "cannot be opened";
        return -1;
    }
    // Replaced between the look and the open: a FIFO opened non-blocking
    // has not blocked; it is not taken.
    if (guardFileType(fd, size) != GUARD_FILE_REGULAR || !guardSameFile(fd, identity)) {
        *reason = "changed while being opened";
        close(fd);
        return -1;
    }
    return fd; // non-blocking changes nothing for a regular file
}

BD_DIR_H *guardOpenFolderDir(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    char name[256];
    int parent = openParent(disc, relPath, name, sizeof name);
    if (parent < 0) {
        return NULL;
    }
    // O_DIRECTORY refuses anything but a folder before opening it.
    int fd = openat64(parent, name[0] != '\0' ? name : ".", kFolderFlags);
    close(parent);
    DIR *dir = fd >= 0 ? fdopendir(fd) : NULL;
    if (dir == NULL && fd >= 0) {
        close(fd);
    }
    return dir != NULL ? guardFolderDir(dir) : NULL;
}
