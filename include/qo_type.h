/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Fixed-width types shared by the host player and its plug-ins. */
#ifndef QO_TYPE_H
#define QO_TYPE_H

#include <stddef.h>
#include <stdint.h>

typedef unsigned char QO_U8;
typedef unsigned short QO_U16;
typedef unsigned int QO_U32;
typedef signed int QO_S32;
typedef signed long long QO_S64;
typedef char QO_CHAR;

/* A handle carries the address of a plug-in-owned record. On the 32-bit
 * target that is a QO_U32; a build for a target with wider pointers (the
 * x86-64 development build) widens the handle to an address-sized unsigned
 * type so that the address survives the round trip through the host. */
#if UINTPTR_MAX == 0xFFFFFFFFu
typedef QO_U32 QO_HANDLE;
#else
typedef uintptr_t QO_HANDLE;
#endif

typedef enum { QO_FALSE = 0, QO_TRUE = 1 } QO_BOOL;

#endif /* QO_TYPE_H */
