/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The check of the disc's MovieObject.bdmv, laid out inside the file. */
#ifndef BLURAY_GUARD_MOVIE_OBJECTS_H
#define BLURAY_GUARD_MOVIE_OBJECTS_H

#include "filelayer/checks/bytes.h"

/* NULL when sound, else the reason. */
const char *guardCheckMovieObjects(const GuardBytes &bytes);

#endif /* BLURAY_GUARD_MOVIE_OBJECTS_H */
