/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Whether a 6144-byte aligned unit of an encrypted disc's clip came back
 * decrypted: the only proof there is, since libaacs and libbluray pass on a
 * unit that a wrong key "decrypted" without a word. */
#ifndef BLURAY_GUARD_UNIT_CHECK_H
#define BLURAY_GUARD_UNIT_CHECK_H

#include <stddef.h>
#include <stdint.h>

/* An aligned unit: 32 source packets of 192 bytes. */
#define GUARD_UNIT_BYTES 6144

/* True when each of the unit's 32 source packets carries the sync byte
 * 0x47 behind its 4-byte header, as every decrypted unit does. */
bool guardUnitDecrypted(const uint8_t *unit);

#endif /* BLURAY_GUARD_UNIT_CHECK_H */
