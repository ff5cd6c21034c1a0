// SPDX-License-Identifier: LGPL-2.1-or-later
#include "guard_reports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The layer calls the plug-in's report and allocation functions. qohost's
// copies stay out of its dynamic symbol table: exported, they would
// interpose the loaded plug-in's own.
#define QO_EXPORT __attribute__((visibility("hidden")))
#include "svr_common.h"

namespace qohost {

namespace {
bool echoReports = false;
std::vector<std::string> reports;
} // namespace

void echoGuardReports(bool echo)
{
    echoReports = echo;
}

std::vector<std::string> takeGuardReports()
{
    std::vector<std::string> taken;
    taken.swap(reports);
    return taken;
}

} // namespace qohost

extern "C" {

void PLAYER_DBG_Printf(const QO_CHAR *pszFile, const QO_CHAR *, QO_U32, const QO_CHAR *pszStr, QO_S32)
{
    if (pszFile == nullptr || pszStr == nullptr) {
        return;
    }
    if (qohost::echoReports) {
        std::fprintf(stderr, "qohost: %s: %s\n", pszFile, pszStr);
    }
    qohost::reports.emplace_back(pszStr);
}

// libbluray's messages reach qohost's own handler, which keeps them for the
// diagnosis and prints them only with -v: the layer need not mute them.
__attribute__((visibility("hidden"))) QO_BOOL playerDiagnosticsOn(void)
{
    return QO_TRUE;
}

void *PLAYER_MALLOCZ(QO_U32 size)
{
    return std::calloc(1, size);
}

} // extern "C"
