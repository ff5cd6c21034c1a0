/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A minimal host of libbluraydemuxer.so, in C99: load the plug-in, open a
 * title, print its catalogue, read it to the end, seek once, close.
 *
 *   example_host PLUGIN bluray:PATH[?playlist=N]
 *
 * The plug-in leaves libbluray and the disc library's three extension
 * operations undefined: this process holds them (it is linked with
 * libbluray_ext.so and libbluray), so they bind when the plug-in loads. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "qo_format_entry.h"
#include "qo_layout_check.h" /* stops the build if this compiler lays the records out differently */

static int fail(const char *what)
{
    fprintf(stderr, "example_host: %s\n", what);
    return 1;
}

static void printCatalogue(const QO_FORMAT_FILE_INFO_S *info)
{
    QO_U32 p, i;

    printf("title: %lld bytes, %lld ms, %u programme(s)\n", (long long)info->s64FileSize, (long long)info->s64Duration,
           info->u32ProgramNum);
    for (p = 0; p < info->u32ProgramNum; ++p) {
        const QO_FORMAT_PROGRAM_INFO_S *programme = &info->astProgramInfo[p];
        const QO_FORMAT_VID_INFO_S *video = &programme->stVidStream;

        if (video->s32StreamIndex >= 0) { /* -1: no video */
            printf("  video    pid 0x%04x codec %u %ux%u %u.%03u fps\n", (unsigned)video->s32StreamIndex,
                   video->u32Format, video->u16Width, video->u16Height, video->u16FpsInteger, video->u16FpsDecimal);
        }
        for (i = 0; i < programme->u32AudStreamNum; ++i) {
            const QO_FORMAT_AUD_INFO_S *audio = &programme->astAudStream[i];
            printf("  audio    pid 0x%04x codec %u %u Hz %u ch %s\n", (unsigned)audio->s32StreamIndex, audio->u32Format,
                   audio->u32SampleRate, audio->u16Channels, audio->aszAudLang);
        }
        for (i = 0; i < programme->u32SubTitleNum; ++i) {
            const QO_FORMAT_SUBTITLE_INFO_S *subtitle = &programme->astSubTitle[i];
            printf("  subtitle pid 0x%04x %s\n", (unsigned)subtitle->s32StreamIndex, subtitle->aszSubTitleName);
        }
    }
}

/* Reads raw chunks until the end (-2), handing each back to fmt_free. */
static int readToTheEnd(const QO_FORMAT_DEMUXER_FUN_S *demuxer, QO_HANDLE handle, long long *bytes)
{
    QO_FORMAT_FRAME_S frame;
    QO_S32 result;

    memset(&frame, 0, sizeof frame);
    *bytes = 0;
    while ((result = demuxer->fmt_read(handle, &frame)) == 0) {
        *bytes += frame.u32Len;
        demuxer->fmt_free(handle, &frame);
    }
    return result == -2 ? 0 : -1;
}

/* A time seek (milliseconds, on a stream given by its PID) and the seek frame after it. */
static int seekOnce(const QO_FORMAT_DEMUXER_FUN_S *demuxer, QO_HANDLE handle, QO_S32 pid, QO_S64 ms)
{
    QO_FORMAT_FRAME_S frame;
    QO_U32 length;

    if (demuxer->fmt_seek_pts(handle, pid, ms, QO_FORMAT_AVSEEK_FLAG_NORMAL) != 0) {
        return -1;
    }
    memset(&frame, 0, sizeof frame);
    if (demuxer->fmt_read(handle, &frame) != 0) {
        return -1;
    }
    printf("seek to %lld ms: %s frame of %u bytes on pid 0x%04x, stamped %lld ms\n", (long long)ms,
           frame.eType == QO_FORMAT_DATA_VID && frame.bKeyFrame == QO_TRUE ? "key" : "other", frame.u32Len,
           (unsigned)frame.s32StreamIndex, (long long)frame.s64Pts);
    length = frame.u32Len;
    demuxer->fmt_free(handle, &frame); /* gives the buffer back and zeroes the record */
    return length > 0 ? 0 : -1;
}

int main(int argc, char **argv)
{
    static QO_FORMAT_FILE_INFO_S info; /* about 30 KB: not on the stack */
    const char *locator;
    void *library;
    QO_FORMAT_S *entry;
    const QO_FORMAT_DEMUXER_FUN_S *demuxer;
    QO_HANDLE handle = 0;
    long long bytes = 0;
    int failed = 0;

    if (argc != 3) {
        fprintf(stderr, "usage: example_host PLUGIN bluray:PATH[?playlist=N]\n");
        return 2;
    }
    locator = argv[2];
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        return fail(dlerror());
    }
    entry = (QO_FORMAT_S *)dlsym(library, "g_stFormat_entry");
    if (entry == NULL) {
        return fail("the library has no g_stFormat_entry");
    }
    demuxer = &entry->stDemuxerFun;

    /* Probe and open: the demuxer reads through the descriptor's own protocol table. */
    if (entry->stProtocolFun.url_find(locator) != 0 || demuxer->fmt_find(locator, &entry->stProtocolFun) != 0) {
        return fail("not a bluray: locator");
    }
    if (demuxer->fmt_open(locator, &entry->stProtocolFun, &handle) != 0) {
        return fail("fmt_open failed");
    }
    if (demuxer->fmt_find_stream(handle, NULL) != 0 || demuxer->fmt_getinfo(handle, &info) != 0) {
        demuxer->fmt_close(handle);
        return fail("no title to play at the locator");
    }
    printCatalogue(&info);

    if (readToTheEnd(demuxer, handle, &bytes) != 0 || bytes != info.s64FileSize) {
        failed = fail("the read stopped before the end of the title");
    }
    printf("read %lld bytes\n", bytes);
    if (!failed && info.u32ProgramNum > 0 && info.astProgramInfo[0].stVidStream.s32StreamIndex >= 0 &&
        seekOnce(demuxer, handle, info.astProgramInfo[0].stVidStream.s32StreamIndex, info.s64Duration / 2) != 0) {
        failed = fail("the seek gave no seek frame");
    }

    demuxer->fmt_invoke(handle, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, NULL);
    demuxer->fmt_close(handle);
    dlclose(library);
    return failed;
}
