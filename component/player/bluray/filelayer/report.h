/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The one diagnostic line of anything the layer refuses. */
#ifndef BLURAY_GUARD_REPORT_H
#define BLURAY_GUARD_REPORT_H

/* "refused PATH: REASON", through the plug-in's diagnostics. */
void guardReportRefusal(const char *path, const char *reason);

#endif /* BLURAY_GUARD_REPORT_H */
