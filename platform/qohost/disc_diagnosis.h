// SPDX-License-Identifier: LGPL-2.1-or-later
// Why a locator that the plug-in's probes accepted could not be opened or
// played whole, worked out with libbluray and the file system the way the
// plug-in's open walks the disc.
#pragma once

#include <optional>
#include <string>

#include "exit_codes.h"
#include "locator.h"

namespace qohost {

// The failure to report for a refused open of this locator: no disc, no such
// playlist, unreadable clips, or (when the disc looks sound) openRefused.
Failure diagnoseOpenFailure(const std::string &text, const Locator &locator);

// A refusal of the file layer ("refused FILE: cannot be opened") with the
// system's own reason for a disc folder's file ("refused FILE: Permission
// denied").
std::string explainedRefusal(const std::string &report, const std::string &disc);

// The first clip file of the locator's title that cannot be read whole: the
// file, and the system's reason or how short it is. nullopt when all can
// (or when the disc is an image, whose files the system does not see).
std::optional<std::string> unreadableClip(const Locator &locator);

} // namespace qohost
