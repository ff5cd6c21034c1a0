/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The host records' layout rows (qo_layout_table.h), evaluated by both the
 * C and the C++ compiler: each gives the expected figure of the 32-bit ARM
 * EABI target and of the x86-64 build; the QO_S64 members are flagged so
 * their 8-byte alignment is checked on its own. */
#ifndef FRAME_LAYOUT_ROWS_H
#define FRAME_LAYOUT_ROWS_H

#include <stddef.h>

#include "qo_layout_table.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One measured figure: what the compiler of one language made of a row. */
struct FrameLayoutFigure {
    const char *name;
    size_t value;
};

/* The figures as the C compiler lays the records out, in list order,
 * ended by a row with a NULL name. */
extern const struct FrameLayoutFigure frameLayoutFromC[];

#ifdef __cplusplus
}
#endif

#endif /* FRAME_LAYOUT_ROWS_H */
