// SPDX-License-Identifier: LGPL-2.1-or-later
// The plug-in's file information as data (the --json form of info) and as
// the readable table; the table is rendered from the data. Values the
// catalogue does not know (a 0 rate, size or channel count) are null.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qo_svr_format.h"
#include "title_details.h"

namespace qohost {

// title: libbluray's view of the title the locator plays, when it can tell:
// its playlist, chapters and the clip information's streams, against which
// the streams that the catalogue leaves out are named.
nlohmann::json catalogueJson(const QO_FORMAT_FILE_INFO_S &info, const std::string &locator,
                             const std::optional<TitleDetails> &title);

std::string catalogueTable(const nlohmann::json &catalogue);

} // namespace qohost
