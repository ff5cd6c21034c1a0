// SPDX-License-Identifier: LGPL-2.1-or-later
// What a path that is not (yet) a disc locator holds, so that a mistake is
// answered with the next step: a disc given without "bluray:", or a clip
// given as a disc.
#pragma once

#include <optional>
#include <string>

#include "exit_codes.h"

namespace qohost {

// A disc folder (holding BDMV/index.bdmv), its BDMV folder, or a UDF image.
bool looksLikeDisc(const std::string &path);

// A file of 188-byte packets or 192-byte source packets.
bool looksLikeTransportStream(const std::string &path);

// The folder libbluray opens for a path, as the plug-in takes it: the path,
// or its parent when the path is the BDMV folder itself.
std::string discRoot(const std::string &path);

// "not a bluray: locator", with the locator to write when the text is a disc.
Failure notBlurayLocator(const std::string &text);

// Throws when the path is a file that is not a disc (a clip, one of a disc's
// own files, anything but a UDF image), before libbluray hands it to its UDF
// reader, which prints its errors itself.
void refuseFileThatIsNotADisc(const std::string &path);

} // namespace qohost
