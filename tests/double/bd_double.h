// SPDX-License-Identifier: LGPL-2.1-or-later
// Scripted doubles of the disc library. Each bd_ function and extension
// operation that the plug-in calls is defined here; it counts its call and
// runs the hook a test installed, or answers as a missing disc would.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <libbluray/bluray.h>

#include "qo_bluray_ext.h"

namespace bd_double {

struct Hooks {
    std::function<BLURAY *(const char *path, const char *keyfile)> open;
    std::function<void(BLURAY *)> close;
    std::function<const BLURAY_DISC_INFO *(BLURAY *)> discInfo;
    std::function<uint32_t(BLURAY *, uint8_t flags, uint32_t minTitleLength)> getTitles;
    std::function<BLURAY_TITLE_INFO *(BLURAY *, uint32_t titleIdx, unsigned angle)> titleInfo;
    std::function<BLURAY_TITLE_INFO *(BLURAY *, uint32_t playlist, unsigned angle)> playlistInfo;
    std::function<void(BLURAY_TITLE_INFO *)> freeTitleInfo;
    std::function<int(BLURAY *, uint32_t playlist)> selectPlaylist;
    std::function<int(BLURAY *, unsigned angle)> selectAngle;
    std::function<int64_t(BLURAY *, unsigned chapter)> seekChapter;
    std::function<int64_t(BLURAY *, uint64_t tick)> seekTime;
    std::function<int64_t(BLURAY *, uint64_t pos)> seek;
    std::function<uint64_t(BLURAY *)> tell;
    std::function<int(BLURAY *, unsigned char *buf, int len)> read;
    std::function<uint64_t(BLURAY *)> titleSize;
    std::function<int(BLURAY *, int flag)> setSeekFlag;
    std::function<int(BLURAY *, int32_t *count)> getProgramNum;
    std::function<int(BLURAY *, BLURAY_PROGRAMME_INFO_S *programmes)> getInfoClpi;
};

// The hooks in force; tests assign the ones they need.
Hooks &hooks();
// Clears every hook and every call count.
void reset();
// How often the named function (e.g. "bd_read") was called since reset().
int calls(const std::string &function);
const std::map<std::string, int> &allCalls();

} // namespace bd_double
