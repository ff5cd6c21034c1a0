// SPDX-License-Identifier: LGPL-2.1-or-later
// index.bdmv: the index section with first play, top menu and every title
// entry inside the file.
#include "filelayer/checks/index.h"

#include <stddef.h>

const char *guardCheckIndex(const GuardBytes &bytes)
{
    GuardSpan file(bytes);
    if (!guardHeaderIs(bytes, "INDX") || !file.holds(bdmv::indexFile::extensionAddress)) {
        return "not an index";
    }
    GuardSpan index = file.atAddress(file.get(bdmv::indexFile::indexAddress));
    if (!index.holdsLengthed(bdmv::index::length)) {
        return "index section outside the file";
    }
    // First play and top menu, then the titles.
    GuardSpan titles = index.after(bdmv::index::kSize + 2 * bdmv::playbackObject::kSize);
    if (!titles.holdsTable(bdmv::titles::kSize, bdmv::titles::count, bdmv::title::kSize)) {
        return "title entries outside the file";
    }
    return NULL;
}
