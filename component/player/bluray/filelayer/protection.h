/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Whether libbluray could decrypt an encrypted disc, and the reason when it
 * could not. */
#ifndef BLURAY_GUARD_PROTECTION_H
#define BLURAY_GUARD_PROTECTION_H

#include <stddef.h>

#include <libbluray/bluray.h>

#include "filelayer/disc_state.h"

/* NULL when the disc is plain or its protection is handled; else why it
 * cannot be played, as one line ("AACS encrypted: no processing key ...",
 * with the disc ID and where libaacs looks for its keys), written into
 * line. */
const char *guardProtectionRefusal(const BLURAY_DISC_INFO *info, char *line, size_t capacity);
/* Why a disc libaacs took cannot be played: clip's units do not decrypt.
 * Written into line, which is returned. */
const char *guardUndecryptedRefusal(const BLURAY_DISC_INFO *info, const char *clip, char *line, size_t capacity);
/* Where libaacs looks for KEYDB.cfg, as libaacs finds the folders: the
 * user's ($XDG_CONFIG_HOME/aacs/ or ~/.config/aacs/), then the system's
 * (the first of $XDG_CONFIG_DIRS, or /etc/xdg, with aacs/). */
void guardAacsKeyFolders(char *user, size_t userCapacity, char *system, size_t systemCapacity);
/* Keeps what libbluray found of a refused disc's protection in disc, its
 * pointers (into the disc about to close) cleared. */
void guardKeepRefusal(BLURAY_GUARD_DISC_S *disc, const BLURAY_DISC_INFO *info, bool unitsUndecrypted);

#endif /* BLURAY_GUARD_PROTECTION_H */
