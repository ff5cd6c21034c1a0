// SPDX-License-Identifier: LGPL-2.1-or-later
// libbluray opens an encrypted disc it cannot decrypt and then delivers
// scrambled units; the plug-in refuses such a disc at open instead, with
// the reason libbluray recorded in its disc information, the disc ID as
// bd_info shows it and where libaacs looks for the keys, so that the user
// can find the entry to mend.
#include "filelayer/protection.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct AacsReason {
    int code;
    const char *text;
};

// libaacs's error codes as libbluray hands them on (aacs_error_code).
constexpr AacsReason kAacsReasons[] = {
    {-1, "the disc is corrupt"},
    {-2, "libaacs has no configuration"},
    {-3, "libaacs has no processing key for this disc"},
    {-4, "libaacs has no valid host certificate"},
    {-5, "the host certificate is revoked"},
    {-6, "the drive failed (no volume ID)"},
};

const char *aacsReason(const BLURAY_DISC_INFO *info)
{
    if (!info->libaacs_detected) {
        return "no decryption library found (libaacs)";
    }
    for (const AacsReason &row : kAacsReasons) {
        if (row.code == info->aacs_error_code) {
            return row.text;
        }
    }
    return "libaacs failed";
}

// "disc ID 40 hex digits; libaacs reads KEYDB.cfg in ..., then ...", or
// nothing when libaacs gave no disc ID.
void discAndKeys(const BLURAY_DISC_INFO *info, char *text, size_t capacity)
{
    static const uint8_t kNoId[sizeof info->disc_id] = {};
    text[0] = '\0';
    if (!info->libaacs_detected || memcmp(info->disc_id, kNoId, sizeof kNoId) == 0) {
        return;
    }
    char id[sizeof info->disc_id * 2 + 1];
    for (size_t i = 0; i < sizeof info->disc_id; ++i) {
        snprintf(id + 2 * i, 3, "%02X", info->disc_id[i]);
    }
    char user[256], system[256];
    guardAacsKeyFolders(user, sizeof user, system, sizeof system);
    snprintf(text, capacity, "; disc ID %s; libaacs reads KEYDB.cfg in %s, then %s", id, user, system);
}

} // namespace

const char *guardProtectionRefusal(const BLURAY_DISC_INFO *info, char *line, size_t capacity)
{
    if (info == NULL) {
        return NULL;
    }
    if (info->aacs_detected && !info->aacs_handled) {
        char keys[600];
        discAndKeys(info, keys, sizeof keys);
        snprintf(line, capacity, "AACS encrypted: %s (aacs_error_code %d)%s", aacsReason(info), info->aacs_error_code,
                 keys);
        return line;
    }
    if (info->bdplus_detected && !info->bdplus_handled) {
        snprintf(line, capacity, "BD+ protected: %s",
                 info->libbdplus_detected ? "libbdplus did not handle it" : "no BD+ library found (libbdplus)");
        return line;
    }
    return NULL;
}

const char *guardUndecryptedRefusal(const BLURAY_DISC_INFO *info, const char *clip, char *line, size_t capacity)
{
    char keys[600];
    discAndKeys(info, keys, sizeof keys);
    snprintf(line, capacity,
             "AACS encrypted: clip %.5s does not decrypt with the key libaacs has for this disc (a wrong or "
             "missing unit key or VUK)%s",
             clip, keys);
    return line;
}

void guardAacsKeyFolders(char *user, size_t userCapacity, char *system, size_t systemCapacity)
{
    const char *home = getenv("XDG_CONFIG_HOME");
    bool xdgHome = home != NULL && home[0] != '\0';
    const char *base = xdgHome ? home : getenv("HOME");
    if (base == NULL || base[0] == '\0') {
        base = "~";
    }
    snprintf(user, userCapacity, "%s%s/aacs/", base, xdgHome ? "" : "/.config");
    const char *dirs = getenv("XDG_CONFIG_DIRS");
    const char *first = dirs != NULL && dirs[0] != '\0' ? dirs : "/etc/xdg";
    const char *colon = strchr(first, ':');
    int length = colon != NULL ? (int)(colon - first) : (int)strlen(first);
    snprintf(system, systemCapacity, "%.*s/aacs/", length, first);
}

void guardKeepRefusal(BLURAY_GUARD_DISC_S *disc, const BLURAY_DISC_INFO *info, bool unitsUndecrypted)
{
    disc->stRefusedProtection = *info;
    disc->stRefusedProtection.titles = NULL;
    disc->stRefusedProtection.top_menu = NULL;
    disc->stRefusedProtection.first_play = NULL;
    disc->stRefusedProtection.udf_volume_id = NULL;
    disc->stRefusedProtection.disc_name = NULL;
    disc->bRefusedForProtection = 1;
    disc->bUnitsUndecrypted = unitsUndecrypted ? 1 : 0;
}
