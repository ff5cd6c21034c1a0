// SPDX-License-Identifier: LGPL-2.1-or-later
// The size bound of each kind of disc file. The disc library reads the
// navigation files whole (index and movie objects also to hash them, META
// files into memory for their XML), so a bound is what keeps a damaged or
// hostile file from costing its whole size in memory and time. Each bound
// lies far above what the format lets a real disc's file reach in practice:
//
// - index.bdmv: 40 header bytes, 34 of application information and 12 per
//   title; even 65535 titles (the count's width; discs hold at most a few
//   hundred) are 768 KiB. Bound 1 MiB.
// - MovieObject.bdmv: 12 bytes per navigation command; the menus of real
//   discs hold a few thousand commands (well under 100 KiB). Bound 4 MiB.
// - Playlists: at most 999 play items, each with its STN table (32 audio,
//   32 video, 255 subtitle entries of at most 2x256 bytes would still be a
//   few KiB per item in real use) and 14 bytes per mark; real playlists stay
//   under 100 KiB. Bound 4 MiB.
// - Clip information: dominated by the entry-point map, 8 bytes per coarse
//   and 4 per fine entry; the counts' widths (16 and 18 bits) allow 1.5 MiB
//   per mapped stream, and a clip maps one or two streams (a 3-hour clip
//   with a key frame every half second has 21600 fine entries, 85 KiB).
//   Bound 8 MiB.
// - META/DL and META/TN: the disc library's and the chapter names' XML
//   (bdmt_*, tnmt_*), which every open reads whole and libxml2 parses into
//   a tree of several times their size, and their thumbnails (JPEG, read
//   whole when a host asks). A real disc's XML is a few KiB, a thumbnail
//   some tens of KiB. Bound 1 MiB.
// - The rest of META and AUXDATA (sound effects and text-subtitle fonts,
//   read whole when used): a font is a few MiB at most. Bound 16 MiB.
// - BD-J objects (BDMV/BDJO) and the BD-J certificates (CERTIFICATE): read
//   whole; an object lists a title's applications in a few KiB, a
//   certificate chain is a few KiB. Bound 1 MiB.
// - AACS: read whole by libaacs. The media key block (MKB_RO.inf) of a
//   pressed disc is well under 1 MiB, the unit key and copy-control files a
//   few KiB; the content hash tables grow with the disc, a few MiB for a
//   dual-layer one. Bound 16 MiB.
// - BDSVM: BD+ content code, loaded into the BD+ virtual machine's 4 MiB of
//   memory. Bound 8 MiB.
// - Clips (BDMV/STREAM) and BD-J archives (BDMV/JAR, copied out in pieces):
//   read in pieces, never whole; a clip may be tens of GiB. No bound.
// - Anything else libbluray asks for: nothing of the format is larger than
//   the META files. Bound 16 MiB.
#include "filelayer/kinds.h"

#include <string.h>

#include "bdmv_places.h"
namespace {

constexpr uint64_t kMiB = 1024 * 1024;

struct KindByName {
    const char *text;
    bool suffix; // true: the path ends with text; false: starts with it
    GUARD_KIND_RULE_S rule;
};

// The first matching row decides. AVCHD's 8.3 names count as their kinds.
constexpr KindByName kKinds[] = {
    {"index.bdmv", true, {GUARD_KIND_INDEX, 1 * kMiB}},
    {"INDEX.BDM", true, {GUARD_KIND_INDEX, 1 * kMiB}},
    {"MovieObject.bdmv", true, {GUARD_KIND_MOVIE_OBJECTS, 4 * kMiB}},
    {"MOVIEOBJ.BDM", true, {GUARD_KIND_MOVIE_OBJECTS, 4 * kMiB}},
    {".mpls", true, {GUARD_KIND_PLAYLIST, 4 * kMiB}},
    {".MPL", true, {GUARD_KIND_PLAYLIST, 4 * kMiB}},
    {".clpi", true, {GUARD_KIND_CLIP_INFO, 8 * kMiB}},
    {".CPI", true, {GUARD_KIND_CLIP_INFO, 8 * kMiB}},
    {BDMV_STREAM_FOLDER, false, {GUARD_KIND_STREAM, 0}},
    {BDMV_JAR_FOLDER, false, {GUARD_KIND_STREAM, 0}},
    {BDMV_META_DL_FOLDER, false, {GUARD_KIND_READ_WHOLE, 1 * kMiB}},
    {BDMV_META_TN_FOLDER, false, {GUARD_KIND_READ_WHOLE, 1 * kMiB}},
    {BDMV_META_FOLDER, false, {GUARD_KIND_READ_WHOLE, 16 * kMiB}},
    {BDMV_AUXDATA_FOLDER, false, {GUARD_KIND_READ_WHOLE, 16 * kMiB}},
    {BDMV_BDJO_FOLDER, false, {GUARD_KIND_READ_WHOLE, 1 * kMiB}},
    {BDMV_CERTIFICATE_FOLDER, false, {GUARD_KIND_READ_WHOLE, 1 * kMiB}},
    {BDMV_AACS_FOLDER, false, {GUARD_KIND_DECRYPTION, 16 * kMiB}},
    {BDMV_BDSVM_FOLDER, false, {GUARD_KIND_DECRYPTION, 8 * kMiB}},
};

constexpr GUARD_KIND_RULE_S kAnyOther = {GUARD_KIND_READ_WHOLE, 16 * kMiB};

bool matches(const char *path, size_t length, const KindByName &row)
{
    size_t textLength = strlen(row.text);
    if (textLength > length) {
        return false;
    }
    const char *at = row.suffix ? path + length - textLength : path;
    return memcmp(at, row.text, textLength) == 0;
}

} // namespace

GUARD_KIND_RULE_S guardKindOf(const char *relPath)
{
    size_t length = strlen(relPath);
    for (const KindByName &row : kKinds) {
        if (matches(relPath, length, row)) {
            return row.rule;
        }
    }
    return kAnyOther;
}

GUARD_KIND_RULE_S guardRuleOf(GUARD_KIND_E kind)
{
    for (const KindByName &row : kKinds) {
        if (row.rule.eKind == kind) {
            return row.rule;
        }
    }
    return kAnyOther;
}

const char *guardSizeRefusal(uint64_t maxBytes, uint64_t size)
{
    return maxBytes != 0 && size > maxBytes ? "larger than any such file of a real disc" : NULL;
}
