// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libbluray_next.h"

#include <dlfcn.h>

namespace bluray_ext::next {
namespace {

// Forwards four calls to the definitions that follow this library's own in lookup order; the
// pointers are resolved together on first use, and each wrapper tests its own for null.
template <typename Fn> Fn behind(const char *name)
{
    // A default lookup could return this library's own function, which would then call itself
    // endlessly.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

struct Definitions {
    int64_t (*seekTime)(BLURAY *, uint64_t) = behind<decltype(seekTime)>("bd_seek_time");
    int (*selectPlaylist)(BLURAY *, uint32_t) = behind<decltype(selectPlaylist)>("bd_select_playlist");
    int (*selectTitle)(BLURAY *, uint32_t) = behind<decltype(selectTitle)>("bd_select_title");
    void (*close)(BLURAY *) = behind<decltype(close)>("bd_close");
};

const Definitions &definitions()
{
    // Initialised once, even with concurrent first callers; a name not found stays null from then
    // on.
    static const Definitions found;
    return found;
}

// Any function of this library locates its file.
void thisLibrary() {}

} // namespace

int64_t seekTime(BLURAY *bd, uint64_t tick)
{
    auto fn = definitions().seekTime;
    return fn ? fn(bd, tick) : -1;
}

int selectPlaylist(BLURAY *bd, uint32_t playlist)
{
    auto fn = definitions().selectPlaylist;
    return fn ? fn(bd, playlist) : 0;
}

int selectTitle(BLURAY *bd, uint32_t titleIdx)
{
    auto fn = definitions().selectTitle;
    return fn ? fn(bd, titleIdx) : 0;
}

void close(BLURAY *bd)
{
    if (auto fn = definitions().close) {
        fn(bd);
    }
}

bool seekTimeInterposed()
{
    static const bool interposed = [] {
        Dl_info used{}, ours{};
        void *process = dlsym(RTLD_DEFAULT, "bd_seek_time");
        // Equal load bases mean the process-wide lookup ends in this library; without a next
        // definition the answer is false too.
        return process && definitions().seekTime && dladdr(process, &used) &&
               dladdr(reinterpret_cast<void *>(&thisLibrary), &ours) && used.dli_fbase == ours.dli_fbase;
    }();
    return interposed;
}

} // namespace bluray_ext::next
