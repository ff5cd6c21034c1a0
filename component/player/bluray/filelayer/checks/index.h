/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The checks of the disc's two top-level files: index.bdmv and
 * MovieObject.bdmv, laid out inside the file. */
#ifndef BLURAY_GUARD_INDEX_H
#define BLURAY_GUARD_INDEX_H

#include "filelayer/checks/bytes.h"

/* NULL when sound, else the reason. */
const char *guardCheckIndex(const GuardBytes &bytes);
const char *guardCheckMovieObjects(const GuardBytes &bytes);

#endif /* BLURAY_GUARD_INDEX_H */
