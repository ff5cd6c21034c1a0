// SPDX-License-Identifier: LGPL-2.1-or-later
// _bluray_getprogramnum and _bluray_getinfo_clpi: the programmes of the
// selected title as its first play item's clip information lists them.
#include "qo_bluray_ext.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "c_boundary.h"
#include "selected_title.h"

using namespace bluray_ext;

static_assert(sizeof(BLURAY_STREAM_INFO_S) == 12 && offsetof(BLURAY_STREAM_INFO_S, lang) == 8);
static_assert(sizeof(void *) != 4 || sizeof(BLURAY_PROGRAMME_INFO_S) == 8);

namespace {

// The title's byte stream and its catalogue start with this clip; the
// clips of one title normally carry the same streams.
ClipInfo describingClip(BLURAY *bd)
{
    return bd ? clipInfo(bd, 0) : ClipInfo();
}

BLURAY_STREAM_INFO_S streamRecord(const CLPI_PROG_STREAM &stream)
{
    BLURAY_STREAM_INFO_S record{};
    record.pid = stream.pid;
    record.coding_type = stream.coding_type;
    record.format = stream.format;
    record.rate = stream.rate;
    record.aspect = stream.aspect;
    record.oc_flag = stream.oc_flag;
    record.char_code = stream.char_code;
    std::memcpy(record.lang, stream.lang, 3);
    record.lang[3] = '\0';
    return record;
}

// A heap array of the programme's streams; false when it cannot be had.
bool fillProgramme(const CLPI_PROG &programme, BLURAY_PROGRAMME_INFO_S &record)
{
    BLURAY_STREAM_INFO_S *streams = nullptr;
    if (programme.num_streams > 0) {
        if (!programme.streams) {
            return false;
        }
        streams = static_cast<BLURAY_STREAM_INFO_S *>(std::malloc(programme.num_streams * sizeof *streams));
        if (!streams) {
            return false;
        }
        for (int i = 0; i < programme.num_streams; ++i) {
            streams[i] = streamRecord(programme.streams[i]);
        }
    }
    record.streamNum = programme.num_streams;
    record.streaminfos = streams;
    return true;
}

} // namespace

extern "C" {

[[gnu::visibility("default")]] int _bluray_getprogramnum(struct bluray *bd, int32_t *programNum)
{
    if (!programNum) {
        return -1;
    }
    return orOnThrow(-1, [&] {
        const ClipInfo clip = describingClip(bd);
        if (!clip) {
            return -1;
        }
        *programNum = clip->program.num_prog;
        return 0;
    });
}

[[gnu::visibility("default")]] int _bluray_getinfo_clpi(struct bluray *bd, BLURAY_PROGRAMME_INFO_S *programmes)
{
    if (!programmes) {
        return -1;
    }
    return orOnThrow(-1, [&] {
        const ClipInfo clip = describingClip(bd);
        if (!clip || (clip->program.num_prog > 0 && !clip->program.progs)) {
            return -1;
        }
        // The caller made room for the count clamped to this many.
        const int count = std::min<int>(clip->program.num_prog, BLURAY_MAX_PROGRAMMES);
        for (int i = 0; i < count; ++i) {
            // Records filled so far stay with the caller, who frees them.
            if (!fillProgramme(clip->program.progs[i], programmes[i])) {
                return -1;
            }
        }
        return 0;
    });
}

} // extern "C"
