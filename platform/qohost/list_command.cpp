// SPDX-License-Identifier: LGPL-2.1-or-later
#include <libbluray/bluray.h>

#include "commands.h"
#include "disc_diagnosis.h"
#include "disc_listing.h"
#include "disc_view.h"
#include "output_streams.h"
#include "path_hints.h"

namespace qohost {

ExitCode runList(const Options &options)
{
    auto locator = parseLocator(options.locator);
    if (!locator) {
        throw notBlurayLocator(options.locator);
    }
    refuseTransportStream(locator->path);
    DiscHandle bd = openDisc(locator->path);
    const BLURAY_DISC_INFO *disc = bd ? bd_get_disc_info(bd.get()) : nullptr;
    if (disc == nullptr || !disc->bluray_detected) {
        throw diagnoseOpenFailure(options.locator, *locator);
    }
    nlohmann::json listing = discListing(bd.get(), locator->path);
    printResult(options.json ? listing.dump(2) + "\n" : listingTable(listing));
    return ExitCode::ok;
}

} // namespace qohost
