// libbluray functions that this library defines in front of libbluray's own:
// the time seek obeys the disc's seek flag, and the disc state follows
// playlist selection and closing.
#include <libbluray/bluray.h>

#include "c_boundary.h"
#include "disc_state.h"
#include "libbluray_next.h"
#include "seek_target.h"
#include "entry_points.h"
#include "selected_title.h"

using namespace bluray_ext;

namespace {

// Every clip of the selected title carries an entry-point map libbluray can walk.
bool clipMapsAreSound(BLURAY *bd)
{
    TitleInfo title = selectedTitle(bd);
    if (!title)
        return false;
    for (uint32_t i = 0; i < title->clip_count; ++i) {
        ClipInfo clip = clipInfo(bd, i);
        if (!clip || !entryMapIsSound(*clip))
            return false;
    }
    return true;
}

}  // namespace

extern "C" {

[[gnu::visibility("default")]] int64_t bd_seek_time(BLURAY *bd, uint64_t tick)
{
    // libbluray lands at or before the time it is given, so the entry
    // point's own time lands exactly on it. When that entry point cannot be
    // looked up, libbluray's own rule still makes the seek.
    const uint64_t asked = orOnThrow(tick, [&] {
        if (bd && seekRule(bd) == SeekRule::atOrAfter) {
            if (auto entryTick = entryTickAtOrAfter(bd, tick))
                return *entryTick;
        }
        return tick;
    });
    return next::seekTime(bd, asked);
}

[[gnu::visibility("default")]] int bd_select_playlist(BLURAY *bd, uint32_t playlist)
{
    const int result = next::selectPlaylist(bd, playlist);
    if (!bd)
        return result;
    if (result > 0) {
        // A playlist that cannot be remembered only loses the shortcut.
        orOnThrow(false, [&] {
            rememberPlaylist(bd, playlist);
            return true;
        });
    }
    // libbluray selects a playlist whose clip information it could not
    // parse and then crashes on the first seek into it: refuse it here. A
    // check that cannot be made refuses too.
    const bool sound = result > 0 && orOnThrow(false, [&] { return clipMapsAreSound(bd); });
    if (sound)
        return result;
    orOnThrow(false, [&] {
        forgetPlaylist(bd);
        return true;
    });
    return result > 0 ? 0 : result;
}

[[gnu::visibility("default")]] int bd_select_title(BLURAY *bd, uint32_t titleIdx)
{
    // The current title index names the playlist from now on.
    if (bd) {
        orOnThrow(false, [&] {
            forgetPlaylist(bd);
            return true;
        });
    }
    return next::selectTitle(bd, titleIdx);
}

[[gnu::visibility("default")]] void bd_close(BLURAY *bd)
{
    if (bd) {
        orOnThrow(false, [&] {
            forgetDisc(bd);
            return true;
        });
    }
    next::close(bd);
}

}  // extern "C"
