/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The byte source's handle: the disc record and the 1 MiB read-ahead cache
 * (its invariant: bytesource/cache.h). */
#ifndef SVR_BLURAY_MEMBER_H
#define SVR_BLURAY_MEMBER_H

#include "bluray_info.h"
#include "qo_type.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SVR_BLURAY_CACHE_SIZE 1048576

typedef struct tagSVR_URL_BLURAY_MEMBER_S {
    BLURAY_INFO_S *bdinfo;
    QO_S32 fd;
    QO_U8 au8Buff[SVR_BLURAY_CACHE_SIZE];
    QO_U8 *pu8Buff;    /* next byte to deliver */
    QO_U8 *pu8BuffEnd; /* one past the last cached byte */
    QO_S64 s64Offset;  /* title position of the byte at pu8Buff */
    QO_BOOL bEof;
    QO_S64 s64FileLen; /* 0 or below: unknown */
    QO_S64 s64Duration;
} SVR_URL_BLURAY_MEMBER_S;

#ifdef __cplusplus
}
#endif

#endif /* SVR_BLURAY_MEMBER_H */
