// SPDX-License-Identifier: LGPL-2.1-or-later
#include "catalogue.h"
#include "commands.h"
#include "demuxer_session.h"
#include "output_streams.h"
#include "title_details.h"

namespace qohost {

ExitCode runInfo(const Options &options, const qo::PluginLibrary &plugin)
{
    DemuxerSession session(plugin, options.locator);
    std::optional<TitleDetails> title;
    if (auto locator = parseLocator(options.locator)) {
        title = loadTitleDetails(*locator);
    }
    nlohmann::json catalogue = catalogueJson(session.info(), options.locator, title);
    printResult(options.json ? catalogue.dump(2) + "\n" : catalogueTable(catalogue));
    return ExitCode::ok;
}

} // namespace qohost
