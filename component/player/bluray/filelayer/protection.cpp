// SPDX-License-Identifier: LGPL-2.1-or-later
// libbluray opens an encrypted disc it cannot decrypt and then delivers
// scrambled units; the plug-in refuses such a disc at open instead, with
// the reason libbluray recorded in its disc information.
#include "filelayer/protection.h"

#include <stdio.h>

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

} // namespace

const char *guardProtectionRefusal(const BLURAY_DISC_INFO *info, char *line, size_t capacity)
{
    if (info == NULL) {
        return NULL;
    }
    if (info->aacs_detected && !info->aacs_handled) {
        snprintf(line, capacity, "AACS encrypted: %s (aacs_error_code %d)", aacsReason(info), info->aacs_error_code);
        return line;
    }
    if (info->bdplus_detected && !info->bdplus_handled) {
        snprintf(line, capacity, "BD+ protected: %s",
                 info->libbdplus_detected ? "libbdplus did not handle it" : "no BD+ library found (libbdplus)");
        return line;
    }
    return NULL;
}
