// The plug-in's file information as data (the --json form of info) and as
// the readable table; the table is rendered from the data.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qo_svr_format.h"

namespace qohost {

// playlist: the playlist libbluray says the locator plays, when it can tell.
nlohmann::json catalogueJson(const QO_FORMAT_FILE_INFO_S &info, const std::string &locator,
                             std::optional<uint32_t> playlist);

std::string catalogueTable(const nlohmann::json &catalogue);

} // namespace qohost
