// SPDX-License-Identifier: LGPL-2.1-or-later
// libbluray opens a folder's files (index, META, the decryption libraries'
// files, clips) with its process-wide file_open; while a call into a
// folder's inner handle is in progress the layer is registered there
// (bd_register_file). The call marks its thread with the disc it serves, so
// that a file opened on that thread beneath the disc's root comes through
// the layer; every other open in the process (the host's own discs, the
// decryption libraries' configuration and caches) goes on to the function
// registered before, untouched. An image is read by libbluray's UDF reader
// on the name of the checked descriptor instead: with a file_open
// registered, libbluray 1.3.4 reads images through it with the arguments
// of its seek swapped, and falls back to opening the path.
#include "filelayer/inner.h"

#include <stdio.h>
#include <string.h>

#include "filelayer/callbacks.h"
#include "filelayer/lock.h"
#include "filelayer/stat.h"

extern "C" {
// Present since libbluray 1.2 (bd_register_file since long before); without
// them an image or an encrypted folder is opened unguarded.
struct bd_file_s *bd_open_file_dec(BLURAY *bd, const char *path) __attribute__((weak));
struct bd_dir_s *bd_open_dir(BLURAY *bd, const char *dir) __attribute__((weak));
BD_FILE_OPEN bd_register_file(BD_FILE_OPEN p) __attribute__((weak));
}

namespace {

// A call into a folder's inner handle in progress, on the caller's stack.
struct InnerCall {
    pthread_t thread;
    BLURAY_GUARD_DISC_S *disc;
    InnerCall *next;
};

pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
InnerCall *gCalls = NULL; // the layer is registered while there is any
BD_FILE_OPEN gBefore = NULL;

// The disc the calling thread is in a call for; NULL when none. The
// function registered before the layer in *before.
BLURAY_GUARD_DISC_S *discOfThisThread(BD_FILE_OPEN *before)
{
    pthread_t self = pthread_self();
    ScopedLock lock(gLock);
    const InnerCall *call = gCalls;
    while (call != NULL && !pthread_equal(call->thread, self)) {
        call = call->next;
    }
    BLURAY_GUARD_DISC_S *disc = call != NULL ? call->disc : NULL;
    *before = gBefore;
    return disc;
}

BD_FILE_H *layerOpen(const char *filename, const char *mode)
{
    if (filename == NULL || mode == NULL) {
        return NULL;
    }
    BD_FILE_OPEN before = NULL;
    BLURAY_GUARD_DISC_S *disc = discOfThisThread(&before);
    if (disc != NULL && strchr(mode, 'w') == NULL) {
        size_t rootLength = strlen(disc->aszRoot);
        if (strncmp(filename, disc->aszRoot, rootLength) == 0) {
            return guardInnerLayerOpenFile(disc, filename + rootLength);
        }
    }
    return before != NULL ? before(filename, mode) : NULL;
}

// The first call in progress registers the layer; the function registered
// before it stays known, for the decryption library that was handed the
// layer while loading (libbluray passes it file_open) and calls it later.
void enter(InnerCall *call, BLURAY_GUARD_DISC_S *disc)
{
    call->thread = pthread_self();
    call->disc = disc;
    ScopedLock lock(gLock);
    if (gCalls == NULL) {
        BD_FILE_OPEN before = bd_register_file(layerOpen);
        gBefore = before != layerOpen ? before : gBefore;
    }
    call->next = gCalls;
    gCalls = call;
}

// The last call puts back what was registered before, unless someone
// registered over the layer meanwhile.
void leave(InnerCall *call)
{
    ScopedLock lock(gLock);
    InnerCall **at = &gCalls;
    while (*at != call) {
        at = &(*at)->next;
    }
    *at = call->next;
    if (gCalls == NULL) {
        BD_FILE_OPEN now = bd_register_file(gBefore);
        if (now != layerOpen) {
            bd_register_file(now);
        }
    }
}

// An image file is opened by the inner handle on the name of the
// descriptor that was checked, so that a file put in its place is never
// read; without /proc, on its own path. A disc device keeps its own name:
// libaacs asks the drive under it for the keys.
void imagePath(int fd, const char *path, char *out, size_t capacity)
{
    uint64_t size = 0;
    int n = guardFileType(fd, &size) == GUARD_FILE_REGULAR ? snprintf(out, capacity, "/proc/self/fd/%d", fd) : -1;
    if (n <= 0 || (size_t)n >= capacity || !guardPathIs(out, fd)) {
        snprintf(out, capacity, "%s", path);
    }
}

} // namespace

bool guardInnerAvailable()
{
    return bd_open_file_dec != NULL && bd_open_dir != NULL && bd_register_file != NULL;
}

bool guardInnerOpen(BLURAY_GUARD_DISC_S *disc, const char *path, int imageFd)
{
    if (imageFd >= 0) {
        char named[1100];
        imagePath(imageFd, path, named, sizeof named);
        disc->pstInner = bd_open(named, NULL);
        return disc->pstInner != NULL;
    }
    InnerCall call;
    enter(&call, disc);
    disc->pstInner = bd_open(path, NULL);
    leave(&call);
    // A decryption file refused would make an encrypted disc look plain.
    return disc->pstInner != NULL && !disc->bInnerRefused;
}

BD_FILE_H *guardInnerFileDec(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    if (!disc->bRootOpen) {
        return bd_open_file_dec(disc->pstInner, relPath);
    }
    InnerCall call;
    enter(&call, disc);
    BD_FILE_H *file = bd_open_file_dec(disc->pstInner, relPath);
    leave(&call);
    return file;
}

BD_DIR_H *guardInnerDir(BLURAY_GUARD_DISC_S *disc, const char *relPath)
{
    return bd_open_dir(disc->pstInner, relPath);
}

void guardInnerClose(BLURAY_GUARD_DISC_S *disc)
{
    if (disc->pstInner != NULL) {
        bd_close(disc->pstInner);
        disc->pstInner = NULL;
    }
}
