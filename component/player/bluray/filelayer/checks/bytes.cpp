// SPDX-License-Identifier: LGPL-2.1-or-later
// The common header of every navigation file: type and version.
#include "filelayer/checks/bytes.h"

namespace {
const char *const kVersions[] = {"0100", "0200", "0240", "0300"};
}

bool guardHeaderIs(const GuardBytes &bytes, const char *type)
{
    if (!bytes.has(0, bdmv::header::kSize) || !bytes.equals(bdmv::header::type.at, type, bdmv::header::type.bytes)) {
        return false;
    }
    for (const char *version : kVersions) {
        if (bytes.equals(bdmv::header::version.at, version, bdmv::header::version.bytes)) {
            return true;
        }
    }
    return false;
}
