// SPDX-License-Identifier: LGPL-2.1-or-later
#include "generated_disc.h"

namespace ext_test {

Disc openDisc(const GeneratedDisc &disc)
{
    Disc bd(bd_open(disc.dir.c_str(), nullptr));
    if (bd) {
        bd_get_titles(bd.get(), TITLES_RELEVANT, 180);
    }
    return bd;
}

Disc openPlaylist(const GeneratedDisc &disc, uint32_t playlist)
{
    Disc bd = openDisc(disc);
    if (bd && bd_select_playlist(bd.get(), playlist) <= 0) {
        bd.reset();
    }
    return bd;
}

} // namespace ext_test
