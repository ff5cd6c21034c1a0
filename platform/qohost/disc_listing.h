// SPDX-License-Identifier: LGPL-2.1-or-later
// Every playlist of a disc as libbluray lists them (bd_get_titles with
// TITLES_ALL), marked with the title the plug-in plays for bluray:PATH and
// the titles its filter (3 minutes or more, duplicates left out) drops.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

struct bluray;

namespace qohost {

nlohmann::json discListing(bluray *bd, const std::string &path);

std::string listingTable(const nlohmann::json &listing);

} // namespace qohost
