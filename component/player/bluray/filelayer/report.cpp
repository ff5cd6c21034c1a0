// SPDX-License-Identifier: LGPL-2.1-or-later
#include "filelayer/report.h"

#include <stdio.h>

#include "svr_common.h"

namespace {
constexpr const char kModuleName[] = "bluray_guard";
}

void guardReportRefusal(const char *path, const char *reason)
{
    // A disc's path may take the locator's 1023 bytes.
    char line[1024 + 1024];
    snprintf(line, sizeof line, "refused %s: %s", path, reason);
    PLAYER_REPORT(line, -1);
}
