// A title read to its end through libbluray, as a player reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <libbluray/bluray.h>

namespace mkdisc_test {

// Reads the rest of the title with fixed-size requests; 0 from bd_read is
// a dropped unit, not the end, until the position reaches the title size.
std::vector<uint8_t> readTitle(BLURAY *bd, size_t request = 65536);

} // namespace mkdisc_test
