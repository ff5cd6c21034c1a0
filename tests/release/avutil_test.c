/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A host linked with libavutil, as every player built on FFmpeg is: the
 * plug-in's calls to av_strstart bind to libavutil's definition, so the two
 * must mean the same. This host loads the plug-in named on its command line,
 * takes the plug-in's own av_strstart and _strstart from its handle and
 * compares them with libavutil's on a table of prefix tests: the result,
 * and where the rest pointer points (or that it was left alone). Exit 0
 * when they all agree. */
#include <dlfcn.h>
#include <stdio.h>

#include <libavutil/avstring.h>

typedef int (*PluginAvStrstart)(const char *str, char *pfx, char **ptr);
typedef int (*PluginStrstart)(const char *str, const char *pfx);

static const struct {
    const char *str;
    const char *pfx;
} kCases[] = {
    {"bluray:/mnt/disc?playlist=1", "bluray:"},
    {"bluray:", "bluray:"},
    {"bluray", "bluray:"},
    {"Bluray:/mnt/disc", "bluray:"},
    {"/mnt/disc", "bluray:"},
    {"", "bluray:"},
    {"bluray:/d", ""},
    {"", ""},
    {"bluray:/d", "bluraz"},
    {"bluray:/d", "bluray:/d/longer"},
};

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: avutil_test PLUGIN\n");
        return 2;
    }
    void *plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == NULL) {
        fprintf(stderr, "avutil_test: %s\n", dlerror());
        return 2;
    }
    /* dlsym on the handle searches the plug-in first: its own definitions. */
    PluginAvStrstart own = (PluginAvStrstart)dlsym(plugin, "av_strstart");
    PluginStrstart ownPrefix = (PluginStrstart)dlsym(plugin, "_strstart");
    if (own == NULL || ownPrefix == NULL || (void *)own == (void *)av_strstart) {
        fprintf(stderr, "avutil_test: the plug-in's own av_strstart and _strstart are not there\n");
        return 2;
    }
    int disagreements = 0;
    const char *untouched = "untouched";
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const char *str = kCases[i].str;
        const char *pfx = kCases[i].pfx;
        char *ownRest = (char *)untouched;
        const char *theirRest = untouched;
        int ownResult = own(str, (char *)pfx, &ownRest);
        int theirResult = av_strstart(str, pfx, &theirRest);
        int withoutRest = own(str, (char *)pfx, NULL) == av_strstart(str, pfx, NULL);
        if (ownResult != theirResult || ownRest != theirRest || !withoutRest || ownPrefix(str, pfx) != theirResult) {
            fprintf(stderr, "avutil_test: \"%s\" with prefix \"%s\": the plug-in answers %d, libavutil %d\n", str, pfx,
                    ownResult, theirResult);
            ++disagreements;
        }
    }
    dlclose(plugin);
    printf("av_strstart: the plug-in and libavutil agree on %d of %d cases\n",
           (int)(sizeof kCases / sizeof kCases[0]) - disagreements, (int)(sizeof kCases / sizeof kCases[0]));
    return disagreements == 0 ? 0 : 1;
}
