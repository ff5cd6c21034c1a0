// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bd_double.h"

namespace bd_double {
namespace {

// Takes the place of the disc library's functions: each one counts its call by name, then runs the
// hook installed for it or gives a fixed answer when that hook is empty. Hooks and counts are one
// set for the whole process and last from test to test until reset() clears both. No lock is
// taken, so calls must not overlap between threads.
std::map<std::string, int> &counts()
{
    static std::map<std::string, int> c;
    return c;
}

// The return type is deduced from both returns, so the fallback must have exactly the hook's
// result type. That is why callers write uint32_t{0} or int64_t{-1} instead of a plain number.
template <typename Hook, typename Fallback, typename... Args>
auto call(const char *name, Hook &hook, Fallback fallback, Args... args)
{
    // Counted before the hook runs, so a hook that asks calls() for its own function already finds
    // this call included.
    ++counts()[name];
    if (hook) {
        return hook(args...);
    }
    return fallback;
}

} // namespace

Hooks &hooks()
{
    static Hooks h;
    return h;
}

// Must not run from inside a hook, as it destroys the function being executed. Call it before
// anything a hook captured by reference goes away.
void reset()
{
    hooks() = Hooks{};
    counts().clear();
}

int calls(const std::string &function)
{
    // Looked up with find() because operator[] would add a zero entry that allCalls() then shows.
    auto it = counts().find(function);
    return it == counts().end() ? 0 : it->second;
}

const std::map<std::string, int> &allCalls()
{
    // A live view: later calls change it and reset() empties it, so copy it to compare two
    // moments.
    return counts();
}

} // namespace bd_double

using bd_double::call;
using bd_double::hooks;

extern "C" {

BLURAY *bd_open(const char *path, const char *keyfile)
{
    return call("bd_open", hooks().open, static_cast<BLURAY *>(nullptr), path, keyfile);
}

void bd_close(BLURAY *bd)
{
    // Counted by hand, as a void function has no fallback value to pass to call().
    ++bd_double::counts()["bd_close"];
    if (hooks().close) {
        hooks().close(bd);
    }
}

const BLURAY_DISC_INFO *bd_get_disc_info(BLURAY *bd)
{
    return call("bd_get_disc_info", hooks().discInfo, static_cast<const BLURAY_DISC_INFO *>(nullptr), bd);
}

uint32_t bd_get_titles(BLURAY *bd, uint8_t flags, uint32_t min_title_length)
{
    return call("bd_get_titles", hooks().getTitles, uint32_t{0}, bd, flags, min_title_length);
}

BLURAY_TITLE_INFO *bd_get_title_info(BLURAY *bd, uint32_t title_idx, unsigned angle)
{
    return call("bd_get_title_info", hooks().titleInfo, static_cast<BLURAY_TITLE_INFO *>(nullptr), bd, title_idx,
                angle);
}

BLURAY_TITLE_INFO *bd_get_playlist_info(BLURAY *bd, uint32_t playlist, unsigned angle)
{
    return call("bd_get_playlist_info", hooks().playlistInfo, static_cast<BLURAY_TITLE_INFO *>(nullptr), bd, playlist,
                angle);
}

void bd_free_title_info(BLURAY_TITLE_INFO *info)
{
    ++bd_double::counts()["bd_free_title_info"];
    if (hooks().freeTitleInfo) {
        hooks().freeTitleInfo(info);
    }
}

int bd_select_playlist(BLURAY *bd, uint32_t playlist)
{
    // Here 0 is libbluray's failure answer, whereas the seeks below fail with -1.
    return call("bd_select_playlist", hooks().selectPlaylist, 0, bd, playlist);
}

int bd_select_angle(BLURAY *bd, unsigned angle)
{
    return call("bd_select_angle", hooks().selectAngle, 0, bd, angle);
}

int64_t bd_seek_chapter(BLURAY *bd, unsigned chapter)
{
    return call("bd_seek_chapter", hooks().seekChapter, int64_t{-1}, bd, chapter);
}

int64_t bd_seek_time(BLURAY *bd, uint64_t tick)
{
    return call("bd_seek_time", hooks().seekTime, int64_t{-1}, bd, tick);
}

int64_t bd_seek(BLURAY *bd, uint64_t pos)
{
    return call("bd_seek", hooks().seek, int64_t{-1}, bd, pos);
}

uint64_t bd_tell(BLURAY *bd)
{
    return call("bd_tell", hooks().tell, uint64_t{0}, bd);
}

int bd_read(BLURAY *bd, unsigned char *buf, int len)
{
    // The fallback is -1, an error; 0 would not be reported as one.
    return call("bd_read", hooks().read, -1, bd, buf, len);
}

uint64_t bd_get_title_size(BLURAY *bd)
{
    return call("bd_get_title_size", hooks().titleSize, uint64_t{0}, bd);
}

int _bluray_setseekflag(struct bluray *bd, int flag)
{
    return call("_bluray_setseekflag", hooks().setSeekFlag, -1, bd, flag);
}

int _bluray_getprogramnum(struct bluray *bd, int32_t *count)
{
    return call("_bluray_getprogramnum", hooks().getProgramNum, -1, bd, count);
}

int _bluray_getinfo_clpi(struct bluray *bd, BLURAY_PROGRAMME_INFO_S *programmes)
{
    return call("_bluray_getinfo_clpi", hooks().getInfoClpi, -1, bd, programmes);
}

} // extern "C"
