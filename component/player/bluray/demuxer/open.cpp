// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening a disc for the demuxer's catalogue: open, select the title, then
// the angle and chapter that the disc record asks for.
#include "svr_bluraydec.h"

extern "C" {

int bluray_open(BLURAY_INFO_S *bc, const char *path)
{
    if (bc == NULL || path == NULL) {
        return -1;
    }
    // On failure bd and title_info stay in the record for the caller's release.
    if (blurayOpenTitle(bc, path, QO_FALSE, QO_FALSE) < 0) {
        return -1;
    }
    if (bc->angle >= 0) {
        bd_select_angle(bc->bd, (unsigned)bc->angle);
    }
    if (bc->chapter > 1) {
        bd_seek_chapter(bc->bd, (unsigned)(bc->chapter - 1));
    }
    return 0;
}

} // extern "C"
