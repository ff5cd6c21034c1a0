/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Whether libbluray could decrypt an encrypted disc, and the reason when it
 * could not. */
#ifndef BLURAY_GUARD_PROTECTION_H
#define BLURAY_GUARD_PROTECTION_H

#include <stddef.h>

#include <libbluray/bluray.h>

/* NULL when the disc is plain or its protection is handled; else why it
 * cannot be played, as one line ("AACS encrypted: no processing key ..."),
 * written into line. */
const char *guardProtectionRefusal(const BLURAY_DISC_INFO *info, char *line, size_t capacity);

#endif /* BLURAY_GUARD_PROTECTION_H */
