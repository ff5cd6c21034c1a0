/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The check of the disc's index.bdmv, laid out inside the file. */
#ifndef BLURAY_GUARD_INDEX_H
#define BLURAY_GUARD_INDEX_H

#include "filelayer/checks/bytes.h"

/* NULL when sound, else the reason. */
const char *guardCheckIndex(const GuardBytes &bytes);

#endif /* BLURAY_GUARD_INDEX_H */
