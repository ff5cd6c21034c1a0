/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The handle libbluray reads an encrypted disc's clip through: the
 * decrypted file of the inner handle, each unit checked before it is
 * handed on. */
#ifndef BLURAY_GUARD_CHECKED_CLIP_H
#define BLURAY_GUARD_CHECKED_CLIP_H

#include <libbluray/filesystem.h>

/* Takes over decrypted (closed when this handle is, or at once when out of
 * memory: NULL then). relPath names the clip in the unit's report. */
BD_FILE_H *guardCheckedClipFile(BD_FILE_H *decrypted, const char *relPath);

#endif /* BLURAY_GUARD_CHECKED_CLIP_H */
