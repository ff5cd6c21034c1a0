/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Compile-time guard of the host records' binary layout: natural alignment,
 * every QO_S64 at a multiple of 8, no packing. A host includes it (after or
 * instead of the other headers) and its build stops if its compiler lays a
 * record out other than the plug-in was built for. The figures
 * (qo_layout_table.h) are those of the 32-bit ARM EABI target and of the
 * x86-64 development build; a 32-bit ABI that aligns 64-bit members to 4
 * bytes (i386) fails here, as it would break the interface with the host.
 * Works in C99 and later and in C++11 and later. */
#ifndef QO_LAYOUT_CHECK_H
#define QO_LAYOUT_CHECK_H

#include <stddef.h>
#include <stdint.h>

#include "qo_layout_table.h"

#if defined(__cplusplus) && __cplusplus >= 201103L
#define QO_LAYOUT_ASSERT(cond, tag, text) static_assert(cond, text);
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QO_LAYOUT_ASSERT(cond, tag, text) _Static_assert(cond, text);
#else
/* Before C11: an array of negative size names the row that failed. */
#define QO_LAYOUT_ASSERT(cond, tag, text) typedef char qo_layout_check_##tag[(cond) ? 1 : -1];
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#define QO_LAYOUT_FIGURE(arm, x86_64) (arm) /* 32-bit ARM EABI */
#else
#define QO_LAYOUT_FIGURE(arm, x86_64) (x86_64) /* x86-64: pointers and QO_HANDLE are 8 bytes */
#endif

#define QO_LAYOUT_CHECK_OFFSET(record, member, arm, x86_64)                                         \
    QO_LAYOUT_ASSERT(offsetof(record, member) == QO_LAYOUT_FIGURE(arm, x86_64), record##__##member, \
                     "layout of " #record ": offset of " #member)
#define QO_LAYOUT_CHECK_S64(record, member, arm, x86_64)                               \
    QO_LAYOUT_CHECK_OFFSET(record, member, arm, x86_64)                                \
    QO_LAYOUT_ASSERT(offsetof(record, member) % 8 == 0, record##__##member##__aligned, \
                     "layout of " #record ": " #member " at a multiple of 8")
#define QO_LAYOUT_CHECK_SIZE(record, arm, x86_64) \
    QO_LAYOUT_ASSERT(sizeof(record) == QO_LAYOUT_FIGURE(arm, x86_64), record##__size, "layout of " #record ": size")

QO_LAYOUT_ROWS(QO_LAYOUT_CHECK_OFFSET, QO_LAYOUT_CHECK_S64, QO_LAYOUT_CHECK_SIZE)

QO_LAYOUT_ASSERT(sizeof(QO_U8) == 1 && sizeof(QO_U16) == 2 && sizeof(QO_U32) == 4, fixed_width_unsigned,
                 "fixed-width types")
QO_LAYOUT_ASSERT(sizeof(QO_S32) == 4 && sizeof(QO_S64) == 8 && sizeof(QO_CHAR) == 1, fixed_width_signed,
                 "fixed-width types")
QO_LAYOUT_ASSERT(sizeof(QO_BOOL) == 4 && sizeof(QO_FORMAT_DATA_TYPE_E) == 4, enumerations, "enumerations are 32-bit")
QO_LAYOUT_ASSERT(sizeof(QO_UNF_VCODEC_EXTATTR_U) == sizeof(QO_UNF_VCODEC_VC1_ATTR_S), extattr,
                 "QO_UNF_VCODEC_EXTATTR_U is as large as the VC-1 record")

#endif /* QO_LAYOUT_CHECK_H */
