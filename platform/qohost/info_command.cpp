#include <iostream>

#include "catalogue.h"
#include "commands.h"
#include "demuxer_session.h"
#include "title_map.h"

namespace qohost {

ExitCode runInfo(const Options &options, const qo::PluginLibrary &plugin)
{
    DemuxerSession session(plugin, options.locator);
    std::optional<uint32_t> playlist;
    if (auto locator = parseLocator(options.locator)) {
        if (auto map = TitleMap::load(*locator)) {
            playlist = map->playlist();
        }
    }
    nlohmann::json catalogue = catalogueJson(session.info(), options.locator, playlist);
    if (options.json) {
        std::cout << catalogue.dump(2) << "\n";
    } else {
        std::cout << catalogueTable(catalogue);
    }
    return ExitCode::ok;
}

} // namespace qohost
