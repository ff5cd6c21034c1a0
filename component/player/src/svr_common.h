/* Diagnostics, zeroing allocation and the small text and timing helpers of
 * the player's common module. */
#ifndef SVR_COMMON_H
#define SVR_COMMON_H

#include "qo_type.h"

/* Marks the functions and the one data record the host may reach. */
#ifndef QO_EXPORT
#define QO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

QO_EXPORT void PLAYER_DBG_Printf(const QO_CHAR *pszFile, const QO_CHAR *pszFunc, QO_U32 u32Line, const QO_CHAR *pszStr,
                                 QO_S32 s32Ret);
QO_EXPORT void PLAYER_Printf(const QO_CHAR *file, QO_S32 line, QO_CHAR *fmt, ...) __attribute__((format(printf, 3, 4)));
QO_EXPORT void PLAYER_DBG_Enable(QO_BOOL bEnable);
QO_EXPORT void *PLAYER_MALLOCZ(QO_U32 size);
QO_EXPORT void *PLAYER_REALLOC(void *ptr, QO_U32 size);

QO_EXPORT QO_S32 PLAYER_DEL_Format(QO_U8 *puAddr, QO_U32 u32Len, QO_U32 *pu32OutLen, QO_U8 *pStartStr, QO_U8 *pEndStr);
QO_EXPORT QO_S32 PLAYER_DEL_Brace(QO_U8 *puAddr, QO_U32 u32Len, QO_U32 *pu32OutLen, QO_U8 *pStartStr, QO_U8 *pEndStr);
QO_EXPORT QO_S32 PLAYER_FindLang(const QO_CHAR *lang);
QO_EXPORT QO_S32 PLAYER_GetAvgDecFps(QO_U32 chipType, QO_U32 width, QO_U32 height);
QO_EXPORT QO_U32 PLAYER_GetSysTime(void);

/* Module-internal: whether the host turned the failure reports on. */
QO_BOOL playerDiagnosticsOn(void);

#ifdef __cplusplus
}
#endif

/* Every module names itself once (kModuleName) and reports through these, so
 * no call site spells out its file, function or line. */
#define PLAYER_REPORT(msg, code) PLAYER_DBG_Printf(kModuleName, __func__, __LINE__, (msg), (code))
#define PLAYER_LOG(...) PLAYER_Printf(kModuleName, __LINE__, __VA_ARGS__)

#endif /* SVR_COMMON_H */
