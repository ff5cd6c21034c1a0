// SPDX-License-Identifier: LGPL-2.1-or-later
// AACS leaves a unit's first 16 bytes clear and encrypts the rest, so a
// wrong key keeps the first packet's sync byte and scrambles the other 31;
// each one is looked at.
#include "filelayer/unit_check.h"

namespace {
constexpr size_t kPacketBytes = 192;
constexpr size_t kSyncAt = 4;
constexpr uint8_t kSyncByte = 0x47;
static_assert(GUARD_UNIT_BYTES % kPacketBytes == 0, "a unit holds whole source packets");
} // namespace

bool guardUnitDecrypted(const uint8_t *unit)
{
    for (size_t at = kSyncAt; at < GUARD_UNIT_BYTES; at += kPacketBytes) {
        if (unit[at] != kSyncByte) {
            return false;
        }
    }
    return true;
}
