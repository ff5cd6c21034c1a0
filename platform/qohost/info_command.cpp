// SPDX-License-Identifier: LGPL-2.1-or-later
#include "catalogue.h"
#include "commands.h"
#include "demuxer_session.h"
#include "disc_protection.h"
#include "output_streams.h"
#include "title_details.h"

namespace qohost {

// Prints what the plug-in's session reports of a title, as JSON or as a table, with the details
// loaded separately from the disc added when there are any. Without them the protection part is
// left out and the command still ends with ok.
ExitCode runInfo(const Options &options, const qo::PluginLibrary &plugin)
{
    DemuxerSession session(plugin, options.locator);
    std::optional<TitleDetails> title;
    if (auto locator = parseLocator(options.locator)) {
        title = loadTitleDetails(*locator);
    }
    nlohmann::json catalogue = catalogueJson(session.info(), options.locator, title);
    std::string table = catalogueTable(catalogue);
    if (title) {
        // Added after the catalogue's table is rendered, so its rows are appended separately.
        catalogue["protection"] = protectionJson(title->protection);
        table += protectionTable(catalogue["protection"]);
    }
    printResult(options.json ? catalogue.dump(2) + "\n" : table);
    return ExitCode::ok;
}

} // namespace qohost
