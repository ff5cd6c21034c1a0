// SPDX-License-Identifier: LGPL-2.1-or-later
// MovieObject.bdmv: every movie object with all of its navigation commands
// inside the file.
#include "filelayer/checks/movie_objects.h"

#include <stddef.h>

// Steps through the objects one by one, because each one's size depends on its own command count,
// and stops at the first that does not fit.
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
    // Read before the skip, which moves the span past the header that holds the count. A count of
    // zero passes.
    uint64_t count = objects.get(bdmv::movieObjects::count);
    objects.skip(bdmv::movieObjects::kSize);
    for (uint64_t i = 0; i < count; ++i) {
        GuardSpan object = objects.rest();
        // The fixed part must be present before the command count is read from it.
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
