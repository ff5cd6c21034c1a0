// SPDX-License-Identifier: LGPL-2.1-or-later
// libbluray's open of an image or device reads the decryption libraries'
// files and index.bdmv through its UDF reader before the layer sees
// anything. They are looked at first through the same UDF library
// (libudfread, which libbluray reads images with), so that a file past its
// kind's bound fails the open before anything reads it whole. A libbluray
// with the UDF reader built in leaves no libudfread to bind: the sizes then
// go unchecked, as before.
#include "filelayer/image.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "filelayer/kinds.h"
#include "filelayer/report.h"

extern "C" {
struct udfread;
struct udfread_dir;
struct udfread_file;
struct udfread_dirent {
    unsigned int d_type;
    const char *d_name;
};
udfread *udfread_init(void) __attribute__((weak));
int udfread_open(udfread *udf, const char *path) __attribute__((weak));
void udfread_close(udfread *udf) __attribute__((weak));
udfread_dir *udfread_opendir(udfread *udf, const char *path) __attribute__((weak));
udfread_dirent *udfread_readdir(udfread_dir *dir, udfread_dirent *entry) __attribute__((weak));
void udfread_closedir(udfread_dir *dir) __attribute__((weak));
udfread_file *udfread_file_open(udfread *udf, const char *path) __attribute__((weak));
int64_t udfread_file_size(udfread_file *file) __attribute__((weak));
void udfread_file_close(udfread_file *file) __attribute__((weak));
}

namespace {

constexpr unsigned kUdfDirectory = 1; // UDF_DT_DIR

bool udfAvailable()
{
    return udfread_init != NULL && udfread_open != NULL && udfread_close != NULL && udfread_opendir != NULL &&
           udfread_readdir != NULL && udfread_closedir != NULL && udfread_file_open != NULL &&
           udfread_file_size != NULL && udfread_file_close != NULL;
}

bool fileSound(udfread *udf, const char *relPath)
{
    udfread_file *file = udfread_file_open(udf, relPath);
    if (file == NULL) {
        return true; // absent
    }
    int64_t size = udfread_file_size(file);
    udfread_file_close(file);
    const char *reason = guardSizeRefusal(guardKindOf(relPath).u64MaxBytes, size < 0 ? 0 : (uint64_t)size);
    if (reason != NULL) {
        guardReportRefusal(relPath, reason);
    }
    return reason == NULL;
}

// Every file under relDir, and depth levels of folders below it.
bool treeSound(udfread *udf, const char *relDir, int depth)
{
    udfread_dir *dir = udfread_opendir(udf, relDir);
    if (dir == NULL) {
        return true;
    }
    bool sound = true;
    udfread_dirent entry;
    while (sound && udfread_readdir(dir, &entry) != NULL) {
        if (entry.d_name == NULL || strcmp(entry.d_name, ".") == 0 || strcmp(entry.d_name, "..") == 0) {
            continue;
        }
        char relPath[1024];
        int n = snprintf(relPath, sizeof relPath, "%s/%s", relDir, entry.d_name);
        if (n <= 0 || (size_t)n >= sizeof relPath) {
            continue; // a name no decryption library asks for
        }
        if (entry.d_type == kUdfDirectory) {
            sound = depth == 0 || treeSound(udf, relPath, depth - 1);
        } else {
            sound = fileSound(udf, relPath);
        }
    }
    udfread_closedir(dir);
    return sound;
}

} // namespace

bool guardImageReadsSound(const char *path)
{
    if (!udfAvailable()) {
        return true;
    }
    udfread *udf = udfread_init();
    if (udf == NULL) {
        return true;
    }
    bool sound = true;
    if (udfread_open(udf, path) >= 0) {
        sound = treeSound(udf, "AACS", 1) && treeSound(udf, "BDSVM", 1) && fileSound(udf, "BDMV/index.bdmv") &&
                fileSound(udf, "BDMV/BACKUP/index.bdmv");
    }
    udfread_close(udf);
    return sound;
}
