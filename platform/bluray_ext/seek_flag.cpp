// SPDX-License-Identifier: LGPL-2.1-or-later
// _bluray_setseekflag: chooses how the disc's next time seeks pick their
// entry point (applied by this library's bd_seek_time).
#include "qo_bluray_ext.h"

#include <libbluray/bluray.h>

#include "c_boundary.h"
#include "disc_state.h"
#include "libbluray_next.h"

using namespace bluray_ext;

extern "C" [[gnu::visibility("default")]] int _bluray_setseekflag(struct bluray *bd, int flag)
{
    if (!bd) {
        return -1;
    }
    // Flag 0 is the host's normal seek; every other flag keeps libbluray's rule.
    const SeekRule rule = flag == 0 ? SeekRule::atOrAfter : SeekRule::atOrBefore;
    return orOnThrow(-1, [&] {
        // Loaded behind libbluray, this library's bd_seek_time is never called.
        if (rule == SeekRule::atOrAfter && !next::seekTimeInterposed()) {
            return -1;
        }
        setSeekRule(bd, rule);
        return 0;
    });
}
