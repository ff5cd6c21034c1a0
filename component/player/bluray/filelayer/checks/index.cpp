// SPDX-License-Identifier: LGPL-2.1-or-later
// index.bdmv: the index section with first play, top menu and every title
// entry inside the file. MovieObject.bdmv: every movie object with all of
// its navigation commands inside the file.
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

const char *guardCheckMovieObjects(const GuardBytes &bytes)
{
    GuardSpan file(bytes);
    GuardSpan objects = file.atAddress(bdmv::movieObjectFile::kSize);
    if (!guardHeaderIs(bytes, "MOBJ") || !objects.holds(bdmv::movieObjects::kSize)) {
        return "not a movie object file";
    }
    if (!objects.holdsLengthed(bdmv::movieObjects::length)) {
        return "movie objects outside the file";
    }
    uint64_t count = objects.get(bdmv::movieObjects::count);
    objects.skip(bdmv::movieObjects::kSize);
    for (uint64_t i = 0; i < count; ++i) {
        GuardSpan object = objects.rest();
        if (!object.holds(bdmv::movieObject::kSize)) {
            return "movie object outside the file";
        }
        if (!objects.skip(
                object.tableSize(bdmv::movieObject::kSize, bdmv::movieObject::commandCount, bdmv::command::kSize))) {
            return "movie object outside the file";
        }
    }
    return NULL;
}
