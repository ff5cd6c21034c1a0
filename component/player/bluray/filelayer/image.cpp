// SPDX-License-Identifier: LGPL-2.1-or-later
// libbluray's open of an image or device reads the decryption libraries'
// files, the index and the META XML through its UDF reader before the
// layer sees anything. They are looked at first through the same UDF
// library (libudfread, which libbluray reads images with), on the
// descriptor the inner handle will read the image through, so that a file
// past its kind's bound fails the open before anything reads it whole. A
// libbluray with the UDF reader built in leaves no libudfread to bind: the
// sizes then go unchecked, as before.
#include "filelayer/image.h"

#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "filelayer/inner_reads.h"
#include "filelayer/report.h"
#include "filelayer/stat.h"

extern "C" {
struct udfread;
struct udfread_dir;
struct udfread_file;
struct udfread_dirent {
    unsigned int d_type;
    const char *d_name;
};
struct udfread_block_input {
    int (*close)(udfread_block_input *input);
    int (*read)(udfread_block_input *input, uint32_t lba, void *buf, uint32_t blocks, int flags);
    uint32_t (*size)(udfread_block_input *input);
};
udfread *udfread_init(void) __attribute__((weak));
int udfread_open_input(udfread *udf, udfread_block_input *input) __attribute__((weak));
void udfread_close(udfread *udf) __attribute__((weak));
udfread_dir *udfread_opendir(udfread *udf, const char *path) __attribute__((weak));
udfread_dirent *udfread_readdir(udfread_dir *dir, udfread_dirent *entry) __attribute__((weak));
void udfread_closedir(udfread_dir *dir) __attribute__((weak));
udfread_file *udfread_file_open(udfread *udf, const char *path) __attribute__((weak));
int64_t udfread_file_size(udfread_file *file) __attribute__((weak));
void udfread_file_close(udfread_file *file) __attribute__((weak));
}

namespace {

constexpr uint32_t kUdfBlock = 2048;

bool udfAvailable()
{
    return udfread_init != NULL && udfread_open_input != NULL && udfread_close != NULL && udfread_opendir != NULL &&
           udfread_readdir != NULL && udfread_closedir != NULL && udfread_file_open != NULL &&
           udfread_file_size != NULL && udfread_file_close != NULL;
}

// libudfread reads the image's blocks from the descriptor.
struct DescriptorInput {
    udfread_block_input input;
    int fd;
};

int inputRead(udfread_block_input *input, uint32_t lba, void *buf, uint32_t blocks, int)
{
    int fd = reinterpret_cast<DescriptorInput *>(input)->fd;
    ssize_t got = pread64(fd, buf, (size_t)blocks * kUdfBlock, (off64_t)lba * kUdfBlock);
    return got < 0 ? -1 : (int)(got / kUdfBlock);
}

uint32_t inputSize(udfread_block_input *input)
{
    uint64_t size = 0;
    guardFileType(reinterpret_cast<DescriptorInput *>(input)->fd, &size);
    if (size == 0) { // a block device: its size is where its end lies
        off64_t end = lseek64(reinterpret_cast<DescriptorInput *>(input)->fd, 0, SEEK_END);
        size = end > 0 ? (uint64_t)end : 0;
    }
    return (uint32_t)(size / kUdfBlock);
}

GUARD_FILE_TYPE_E imageLook(void *context, const char *relPath, uint64_t *size)
{
    udfread *udf = static_cast<udfread *>(context);
    udfread_file *file = udfread_file_open(udf, relPath);
    if (file != NULL) {
        int64_t bytes = udfread_file_size(file);
        udfread_file_close(file);
        *size = bytes < 0 ? 0 : (uint64_t)bytes;
        return GUARD_FILE_REGULAR;
    }
    udfread_dir *dir = udfread_opendir(udf, relPath);
    if (dir != NULL) {
        udfread_closedir(dir);
        return GUARD_FILE_DIRECTORY;
    }
    return GUARD_FILE_ABSENT;
}

bool imageList(void *context, const char *relDir, bool (*each)(void *walk, const char *name), void *walk)
{
    udfread_dir *dir = udfread_opendir(static_cast<udfread *>(context), relDir);
    if (dir == NULL) {
        return false;
    }
    udfread_dirent entry;
    while (udfread_readdir(dir, &entry) != NULL) {
        if (entry.d_name != NULL && strcmp(entry.d_name, ".") != 0 && strcmp(entry.d_name, "..") != 0 &&
            !each(walk, entry.d_name)) {
            break;
        }
    }
    udfread_closedir(dir);
    return true;
}

} // namespace

int guardOpenImage(const char *path)
{
    GUARD_FILE_TYPE_E looked = guardPathType(path);
    int fd = looked == GUARD_FILE_REGULAR || looked == GUARD_FILE_BLOCK_DEVICE
                 ? open64(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                 : -1;
    uint64_t size = 0;
    if (fd >= 0 && guardFileType(fd, &size) != looked) {
        close(fd); // replaced between the look and the open
        fd = -1;
    }
    if (fd < 0) {
        guardReportRefusal(path, "neither a folder, an image nor a disc device");
    }
    return fd;
}

bool guardImageReadsSound(int fd)
{
    if (!udfAvailable()) {
        return true;
    }
    udfread *udf = udfread_init();
    if (udf == NULL) {
        return true;
    }
    // udfread_close closes the input it was opened on (close is NULL: the
    // descriptor stays the caller's).
    DescriptorInput input = {{NULL, inputRead, inputSize}, fd};
    bool sound = true;
    if (udfread_open_input(udf, &input.input) >= 0) {
        GUARD_LOOKER_S looker = {udf, imageLook, imageList, false};
        sound = guardInnerReadsSound(&looker);
    }
    udfread_close(udf);
    return sound;
}
