// SPDX-License-Identifier: LGPL-2.1-or-later
#include "title_read.h"

namespace mkdisc_test {

// Collects what bd_read delivers until it returns a negative value or 64 zeros in a row; delivered
// data resets that count, so scattered dropped units don't end the read.
std::vector<uint8_t> readTitle(BLURAY *bd, size_t request)
{
    std::vector<uint8_t> out, buf(request);
    for (int idle = 0; idle < 64;) {
        const int n = bd_read(bd, buf.data(), int(buf.size()));
        if (n < 0) {
            break;
        }
        if (n == 0) {
            ++idle;
            continue;
        }
        idle = 0;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

} // namespace mkdisc_test
