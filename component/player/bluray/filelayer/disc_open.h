/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Opening and closing a disc for the plug-in, with the file layer that
 * checks every file libbluray reads before it reads it. */
#ifndef BLURAY_GUARD_H
#define BLURAY_GUARD_H

#include <libbluray/bluray.h>

#include "filelayer/disc_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* bd_open's replacement: the disc at path, opened with its file layer kept
 * in disc and holding its session; NULL on failure, disc then holding
 * nothing. */
BLURAY *blurayOpenDisc(BLURAY_GUARD_DISC_S *disc, const char *path);
/* The same, the disc holding the session (filelayer/session.h) its opens
 * share when holdSession is set, else its guest: a record that may be
 * released the old way (bd_close, then free), as bluray_open's callers may,
 * holds nothing that only blurayCloseDisc releases (but an inner handle). */
BLURAY *blurayOpenDiscSharing(BLURAY_GUARD_DISC_S *disc, const char *path, bool holdSession);
/* The folders an open keeps open for its later files closed: for a disc
 * whose record may be released without blurayCloseDisc, once its open is
 * done. */
void blurayKeepNoFolders(BLURAY_GUARD_DISC_S *disc);
/* bd_close's replacement: closes bd (when not NULL) and what disc holds for
 * it, the inner handle included. */
void blurayCloseDisc(BLURAY_GUARD_DISC_S *disc, BLURAY *bd);
/* What libbluray found of the disc's protection (AACS, BD+, the decryption
 * libraries and their errors): the information of the handle that decrypts
 * the disc, which need not be bd. NULL when bd is NULL. */
const BLURAY_DISC_INFO *blurayDiscProtection(const BLURAY_GUARD_DISC_S *disc, BLURAY *bd);
/* After blurayOpenDisc refused the disc because it cannot be decrypted:
 * what libbluray found of its protection (only the protection's members
 * are meaningful). NULL after any other outcome. */
const BLURAY_DISC_INFO *blurayRefusedProtection(const BLURAY_GUARD_DISC_S *disc);

#ifdef __cplusplus
}
#endif

#endif /* BLURAY_GUARD_H */
