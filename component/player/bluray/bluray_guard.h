/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Opening and closing a disc for the plug-in, with the file layer that
 * checks every file libbluray reads before it reads it. */
#ifndef BLURAY_GUARD_H
#define BLURAY_GUARD_H

#include "bluray_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* bd_open's replacement: opens the disc at path into bc->bd (NULL on
 * failure), its file layer kept in bc->guard. */
BLURAY *blurayOpenDisc(BLURAY_INFO_S *bc, const char *path);
/* bd_close's replacement: closes bc->bd and, for an image, the inner
 * handle its layer reads through. */
void blurayCloseDisc(BLURAY_INFO_S *bc);
/* What libbluray found of the disc's protection (AACS, BD+, the decryption
 * libraries and their errors): the information of the handle that decrypts
 * the disc, which need not be bc->bd. NULL when the disc is not open. */
const BLURAY_DISC_INFO *blurayDiscProtection(const BLURAY_INFO_S *bc);

#ifdef __cplusplus
}
#endif

#endif /* BLURAY_GUARD_H */
