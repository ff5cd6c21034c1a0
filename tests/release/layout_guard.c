/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A host's translation unit that includes the layout guard and nothing else:
 * it compiles where the records have the interface's layout, and stops where
 * a compiler option changes it. */
#include "qo_layout_check.h"

int qo_layout_guard_unit;
