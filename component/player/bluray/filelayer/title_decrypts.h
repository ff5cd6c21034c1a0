/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Whether an encrypted disc's title decrypts, tried on the first unit of
 * each of its clips before a byte of it is played. */
#ifndef BLURAY_GUARD_TITLE_DECRYPTS_H
#define BLURAY_GUARD_TITLE_DECRYPTS_H

#include <stdint.h>

#include <libbluray/bluray.h>

#include "filelayer/disc_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when the disc is plain or the first unit of every clip of playlist
 * decrypts; else -1, the disc refused with one line naming path, and
 * blurayRefusedProtection(disc) telling why. bd stays open. */
int blurayCheckTitleDecrypts(BLURAY_GUARD_DISC_S *disc, BLURAY *bd, uint32_t playlist, const char *path);

#ifdef __cplusplus
}
#endif

#endif /* BLURAY_GUARD_TITLE_DECRYPTS_H */
