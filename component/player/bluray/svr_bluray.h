/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The bluray: byte source: the selected title as one seekable stream served
 * through a 1 MiB read-ahead cache. */
#ifndef SVR_BLURAY_H
#define SVR_BLURAY_H

#include "bluray_info.h"
#include "qo_svr_format.h"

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

QO_EXPORT QO_S32 SVR_BLURAY_Find(const QO_CHAR *pszUrl);
QO_EXPORT QO_S32 SVR_BLURAY_Open(const QO_CHAR *pszUrl, QO_FORMAT_URL_OPENFLAG_E eFlag, QO_HANDLE *pUrlHandle);
QO_EXPORT QO_S32 SVR_BLURAY_Read(QO_HANDLE urlHandle, QO_U8 *pu8Buf, QO_S32 s32Size);
QO_EXPORT QO_S64 SVR_BLURAY_Seek(QO_HANDLE urlHandle, QO_S64 s64Offsets, QO_S32 s32Whence);
QO_EXPORT QO_S32 SVR_BLURAY_Close(QO_HANDLE urlHandle);
QO_EXPORT QO_S32 SVR_BLURAY_ReadSeek(QO_HANDLE urlHandle, QO_S32 s32StreamIndex, QO_S64 s64Timestamp,
                                     QO_FORMAT_SEEK_FLAG_E eFlags);

#ifdef __cplusplus
}
#endif

#endif /* SVR_BLURAY_H */
