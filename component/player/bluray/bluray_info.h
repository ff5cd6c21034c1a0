/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The disc record, the locator parse, title selection and the bridge to the
 * disc library's extension operations. */
#ifndef BLURAY_INFO_H
#define BLURAY_INFO_H

#include <stdint.h>

#include <libbluray/bluray.h>

#include "filelayer/disc_state.h"
#include "qo_type.h"
#include "svr_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BlurayInfo {
    BLURAY *bd;
    char url[1024];
    int32_t playlist;
    int angle;
    int chapter;
    int current_clip;
    uint64_t duration;             /* 90 kHz ticks */
    BLURAY_TITLE_INFO *title_info; /* owned */
    BLURAY_GUARD_DISC_S guard;     /* the file layer under bd */
} BLURAY_INFO_S;

typedef enum {
    BLURAY_INVOKE_SETSEEKFLAG = 0,
    BLURAY_INVOKE_GETPROGRAMMEINFO = 1,
    BLURAY_INVOKE_GETPROGRAMMENUM = 2
} BLURAY_INVOKE_ID_E;

QO_EXPORT int _strstart(const char *str, const char *pfx);
QO_EXPORT int av_strstart(const char *str, char *pfx, char **ptr);
QO_EXPORT int blurayParsefilename(BLURAY_INFO_S *c, char *filename);
QO_EXPORT int check_disc_info(BLURAY_INFO_S *bc);
QO_EXPORT int bluray_invoke(QO_HANDLE fmtHandle, BLURAY_INVOKE_ID_E u32InvokeId, void *pArg);

/* Module-internal: opens the disc at path into bc->bd and selects its title,
 * with the disc check in between when bCheckDisc is set. The disc holds the
 * session of the disc's navigation files when bHoldSession is set: only for
 * a record released with blurayReleaseInfo (bluray_open's callers may
 * release theirs with bd_close and free). 0 on success, -1 on failure; bd
 * and title_info then stay in the record for the caller's release. */
int blurayOpenTitle(BLURAY_INFO_S *bc, const char *path, QO_BOOL bCheckDisc, QO_BOOL bHoldSession);
/* Module-internal: closes bd and its file layer; title_info stays. */
void blurayCloseTitle(BLURAY_INFO_S *bc);
/* Module-internal: releases title_info, closes bd, frees the record. */
void blurayReleaseInfo(BLURAY_INFO_S *bc);

#ifdef __cplusplus
}
#endif

#endif /* BLURAY_INFO_H */
