/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The bluray: byte source: the selected title as one seekable stream served
 * through a 1 MiB read-ahead cache. */
#ifndef SVR_BLURAY_H
#define SVR_BLURAY_H

#include "qo_svr_format.h"
#include "bytesource/member.h"

#ifdef __cplusplus
extern "C" {
#endif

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
