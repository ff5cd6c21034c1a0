// SPDX-License-Identifier: LGPL-2.1-or-later
#include "disc_count.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include <libbluray/bluray.h>

namespace {

// A function-local static is built on first use, so the set is ready for whichever wrapper runs
// first.
std::set<const void *> &open()
{
    static std::set<const void *> s;
    return s;
}
std::set<const void *> &infos()
{
    static std::set<const void *> s;
    return s;
}
// Shared by bd_close and bd_free_title_info, so strayCloses() counts unmatched frees of title
// information as well as unmatched closes of discs.
int stray;

// RTLD_NEXT finds the definition after this one in the search order, which the wrapper hides. Each
// wrapper keeps the result in a static, so the lookup runs once per function. Without a next
// definition there is nothing to forward to, hence the abort.
template <typename Fn> Fn next(const char *name)
{
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    if (fn == nullptr) {
        std::fprintf(stderr, "disc_count: no %s behind the test executable\n", name);
        std::abort();
    }
    return fn;
}

} // namespace

namespace disc_count {

int discsOpen()
{
    return static_cast<int>(open().size());
}
int titleInfosAlive()
{
    return static_cast<int>(infos().size());
}
int strayCloses()
{
    return stray;
}

} // namespace disc_count

extern "C" {

BLURAY *bd_open(const char *path, const char *keyfile)
{
    static auto real = next<BLURAY *(*)(const char *, const char *)>("bd_open");
    BLURAY *bd = real(path, keyfile);
    // A failed open gives no handle to close, so it is not counted.
    if (bd != nullptr) {
        open().insert(bd);
    }
    return bd;
}

// The plug-in's guarded open: the handle exists from here on, whether or
// not the disc is then detected (the plug-in closes it either way).
int bd_open_files(BLURAY *bd, void *handle, struct bd_dir_s *(*openDir)(void *, const char *),
                  struct bd_file_s *(*openFile)(void *, const char *))
{
    static auto real = next<int (*)(BLURAY *, void *, struct bd_dir_s *(*)(void *, const char *),
                                    struct bd_file_s *(*)(void *, const char *))>("bd_open_files");
    // Recorded before forwarding, so the disc counts as open even if the real call fails. The set
    // counts a handle once however often it is inserted.
    if (bd != nullptr) {
        open().insert(bd);
    }
    return real(bd, handle, openDir, openFile);
}

void bd_close(BLURAY *bd)
{
    static auto real = next<void (*)(BLURAY *)>("bd_close");
    // The handle leaves the set before the real close frees it, as a later open may get the same
    // address. Closing null is forwarded but not counted as stray.
    if (bd != nullptr && open().erase(bd) == 0) {
        ++stray;
    }
    real(bd);
}

BLURAY_TITLE_INFO *bd_get_title_info(BLURAY *bd, uint32_t title, unsigned angle)
{
    static auto real = next<BLURAY_TITLE_INFO *(*)(BLURAY *, uint32_t, unsigned)>("bd_get_title_info");
    BLURAY_TITLE_INFO *info = real(bd, title, angle);
    if (info != nullptr) {
        infos().insert(info);
    }
    return info;
}

BLURAY_TITLE_INFO *bd_get_playlist_info(BLURAY *bd, uint32_t playlist, unsigned angle)
{
    static auto real = next<BLURAY_TITLE_INFO *(*)(BLURAY *, uint32_t, unsigned)>("bd_get_playlist_info");
    BLURAY_TITLE_INFO *info = real(bd, playlist, angle);
    // Goes into the same set as the results of bd_get_title_info, because bd_free_title_info
    // releases both kinds.
    if (info != nullptr) {
        infos().insert(info);
    }
    return info;
}

void bd_free_title_info(BLURAY_TITLE_INFO *info)
{
    static auto real = next<void (*)(BLURAY_TITLE_INFO *)>("bd_free_title_info");
    if (info != nullptr && infos().erase(info) == 0) {
        ++stray;
    }
    real(info);
}

} // extern "C"
