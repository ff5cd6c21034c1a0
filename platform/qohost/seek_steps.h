// SPDX-License-Identifier: LGPL-2.1-or-later
// One time seek through the plug-in as the host makes it, what its seek
// frame shows, and what qohost warns about.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "demuxer_session.h"
#include "exit_codes.h"
#include "title_map.h"

namespace qohost {

struct SeekRequest {
    size_t index = 0;
    int64_t askedMs = 0;
    int32_t stream = 0;
    QO_FORMAT_SEEK_FLAG_E flag = QO_FORMAT_AVSEEK_FLAG_NORMAL;
};

// The seek, its seek frame and the raw chunk after it, as one row; the
// frame's bytes are copied into kept and frameBytes points at them.
nlohmann::json seekOnce(DemuxerSession &session, const std::optional<TitleMap> &map, const SeekRequest &request,
                        std::span<const uint8_t> *frameBytes, std::vector<uint8_t> &kept);

// What went wrong with a row, with its exit code; nullopt when nothing did.
std::optional<std::pair<ExitCode, std::string>> seekProblem(const nlohmann::json &row, int64_t durationMs);

// One warning when the seek flag cannot work in this process.
void warnAboutLibraryOrder();

} // namespace qohost
