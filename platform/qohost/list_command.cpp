// SPDX-License-Identifier: LGPL-2.1-or-later
#include <libbluray/bluray.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands.h"
#include "disc_diagnosis.h"
#include "disc_listing.h"
#include "disc_protection.h"
#include "disc_view.h"
#include "exit_codes.h"
#include "guard_reports.h"
#include "output_streams.h"
#include "path_hints.h"

namespace qohost {

// Lists a disc's titles and protection without the plug-in. The locator is parsed, the disc opened
// and the title to play tried for decryption, and a failure on the way throws a diagnosis; then
// the listing is built, refusals are printed as warnings and the result comes last.
ExitCode runList(const Options &options)
{
    auto locator = parseLocator(options.locator);
    if (!locator) {
        throw notBlurayLocator(options.locator);
    }
    refuseFileThatIsNotADisc(locator->path);
    DiscHandle bd = openDisc(locator->path);
    // A disc that did not open gives null here, so the next test covers both that and a disc
    // without a Blu-ray structure.
    const BLURAY_DISC_INFO *disc = bd ? bd_get_disc_info(bd.get()) : nullptr;
    if (disc == nullptr || !disc->bluray_detected) {
        throw diagnoseOpenFailure(options.locator, *locator);
    }
    // The title the plug-in would play must decrypt, as it does there.
    if (auto playlist = chosenPlaylist(bd.get(), *locator); playlist && !bd.titleDecrypts(*playlist, locator->path)) {
        throw diagnoseOpenFailure(options.locator, *locator);
    }
    nlohmann::json listing = discListing(bd.get(), locator->path);
    listing["protection"] = protectionJson(protectionOf(*bd.protection()));
    // What the file layer refused is missing from the listing: say why.
    std::vector<std::string> said;
    // Read only after discListing, so that refusals made while listing are included. Taking them
    // also empties the store.
    for (const std::string &report : takeGuardReports()) {
        // Each distinct report is warned of once, in order of first appearance: A, B, A gives two
        // warnings.
        if (std::find(said.begin(), said.end(), report) == said.end()) {
            warn(explainedRefusal(report, locator->path));
            said.push_back(report);
        }
    }
    printResult(options.json ? listing.dump(2) + "\n"
                             : listingTable(listing) + "\n" + protectionTable(listing["protection"]));
    return ExitCode::ok;
}

} // namespace qohost
