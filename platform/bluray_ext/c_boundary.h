// SPDX-License-Identifier: LGPL-2.1-or-later
// The C entry points of this library: nothing thrown inside them (an
// allocation that fails, a lock that cannot be taken) may reach the caller,
// a C host; the operation fails with the answer libbluray gives for it.
#pragma once

namespace bluray_ext {

template <typename Result, typename Body> Result orOnThrow(Result failed, Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

} // namespace bluray_ext
