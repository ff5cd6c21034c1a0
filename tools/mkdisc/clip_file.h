// SPDX-License-Identifier: LGPL-2.1-or-later
// Writes a clip's .m2ts file unit by unit, applying the damage options.
#pragma once

#include <filesystem>
#include <vector>

#include "clip_content.h"
#include "mkdisc.h"

namespace mkdisc {

struct ClipFile {
    uint64_t fileSize = 0;
    std::vector<int64_t> pesOffsets; // file offset of each of content.pesStarts; -1 when cut off
    DamageTruth damage;
};

uint32_t resolvePacket(const ClipContent &content, const PacketRef &ref);
ClipFile writeClipFile(ClipContent &content, const DamageDesc &damage, const std::filesystem::path &file);

} // namespace mkdisc
