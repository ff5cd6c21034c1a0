// SPDX-License-Identifier: LGPL-2.1-or-later
// index.bdmv: the index section with first play, top menu and every title
// entry inside the file. MovieObject.bdmv: every movie object with all of
// its navigation commands inside the file.
#include "bluray_guard_index.h"

#include <stddef.h>

namespace {
constexpr uint64_t kBodyStart = 40;
constexpr uint64_t kPlaybackObject = 12;
constexpr uint64_t kTitleEntry = 12;
constexpr uint64_t kCommand = 12;
} // namespace

const char *guardCheckIndex(const GuardBytes &bytes)
{
    if (!guardHeaderIs(bytes, "INDX") || !bytes.has(8, 8)) {
        return "not an index";
    }
    uint64_t at = bytes.be32(8);
    if (!bytes.has(at, 4) || !bytes.has(at + 4, bytes.be32(at))) {
        return "index section outside the file";
    }
    uint64_t titles = at + 4 + 2 * kPlaybackObject;
    if (!bytes.has(titles, 2) || !bytes.has(titles + 2, bytes.be16(titles) * kTitleEntry)) {
        return "title entries outside the file";
    }
    return NULL;
}

const char *guardCheckMovieObjects(const GuardBytes &bytes)
{
    if (!guardHeaderIs(bytes, "MOBJ") || !bytes.has(kBodyStart, 10)) {
        return "not a movie object file";
    }
    if (!bytes.has(kBodyStart + 4, bytes.be32(kBodyStart))) {
        return "movie objects outside the file";
    }
    uint32_t objects = bytes.be16(kBodyStart + 8);
    uint64_t at = kBodyStart + 10;
    for (uint32_t i = 0; i < objects; ++i) {
        if (!bytes.has(at, 4) || !bytes.has(at + 4, bytes.be16(at + 2) * kCommand)) {
            return "movie object outside the file";
        }
        at += 4 + bytes.be16(at + 2) * kCommand;
    }
    return NULL;
}
