// SPDX-License-Identifier: LGPL-2.1-or-later
// A folder's files: opened non-blocking and taken only when regular, with
// the 64-bit calls (clips of 2 GiB and more, large inode numbers).
#include "filelayer/folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "filelayer/handles.h"
#include "filelayer/kinds.h"
#include "filelayer/report.h"

namespace {

int openLarge(const char *path)
{
    return open64(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// The folder's path of a file; false when it does not fit.
bool folderPath(const BLURAY_GUARD_DISC_S *disc, const char *relPath, char *out, size_t capacity)
{
    int n = snprintf(out, capacity, "%s%s", disc->aszRoot, relPath);
    return n > 0 && (size_t)n < capacity;
}

// One entry of a folder the decryption libraries read: a regular file
// within its kind's bound, or a folder of such files (folders below depth
// are not read by them and not looked into).
bool entrySound(const BLURAY_GUARD_DISC_S *disc, const char *relPath, int depth)
{
    char path[2048];
    if (!folderPath(disc, relPath, path, sizeof path)) {
        return true; // a name no decryption library asks for
    }
    if (guardPathType(path) == GUARD_FILE_DIRECTORY) {
        return depth == 0 || guardFolderTreeSound(disc, relPath, depth - 1);
    }
    uint64_t size = 0;
    const char *reason = NULL;
    int fd = guardOpenRegular(disc, relPath, &size, &reason);
    if (fd >= 0) {
        close(fd);
        reason = guardSizeRefusal(guardKindOf(relPath).u64MaxBytes, size);
    }
    if (reason != NULL) {
        guardReportRefusal(relPath, reason);
        return false;
    }
    return true;
}

} // namespace

GUARD_FILE_TYPE_E guardPathType(const char *path)
{
    int fd = openLarge(path);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? GUARD_FILE_ABSENT : GUARD_FILE_OTHER;
    }
    uint64_t size = 0;
    GUARD_FILE_TYPE_E type = guardFileType(fd, &size);
    close(fd);
    return type;
}

int guardOpenRegular(const BLURAY_GUARD_DISC_S *disc, const char *relPath, uint64_t *size, const char **reason)
{
    char path[2048];
    if (!folderPath(disc, relPath, path, sizeof path)) {
        *reason = "path too long";
        return -1;
    }
    int fd = openLarge(path);
    if (fd < 0) {
        *reason = errno == ENOENT || errno == ENOTDIR ? NULL
                  : errno == ELOOP                    ? "symbolic link loop"
                                                      : "cannot be opened";
        return -1;
    }
    if (guardFileType(fd, size) != GUARD_FILE_REGULAR) {
        close(fd);
        *reason = "not a regular file";
        return -1;
    }
    return fd; // non-blocking changes nothing for a regular file
}

BD_DIR_H *guardOpenFolderDir(const BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    char path[2048];
    if (!folderPath(disc, relPath, path, sizeof path)) {
        return NULL;
    }
    // opendir refuses anything but a directory without blocking on it.
    DIR *dir = opendir(path);
    return dir != NULL ? guardFolderDir(dir) : NULL;
}

bool guardFolderFileSound(const BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    return entrySound(disc, relPath, 0);
}

bool guardFolderTreeSound(const BLURAY_GUARD_DISC_S *disc, const char *relDir, int depth)
{
    char path[2048];
    DIR *dir = folderPath(disc, relDir, path, sizeof path) ? opendir(path) : NULL;
    if (dir == NULL) {
        return true; // nothing there to read
    }
    bool sound = true;
    struct dirent64 *e;
    while (sound && (e = readdir64(dir)) != NULL) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        char relPath[1024];
        int n = snprintf(relPath, sizeof relPath, "%s/%s", relDir, e->d_name);
        sound = n <= 0 || (size_t)n >= sizeof relPath || entrySound(disc, relPath, depth);
    }
    closedir(dir);
    return sound;
}
