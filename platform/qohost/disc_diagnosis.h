// Why a locator that the plug-in's probes accepted could not be opened,
// worked out with libbluray the way the plug-in's open walks the disc.
#pragma once

#include <string>

#include "exit_codes.h"
#include "locator.h"

namespace qohost {

// The failure to report for a refused open of this locator: no disc, no such
// playlist, unreadable clips, or (when the disc looks sound) openRefused.
Failure diagnoseOpenFailure(const std::string &text, const Locator &locator);

} // namespace qohost
