// SPDX-License-Identifier: LGPL-2.1-or-later
// What the loaded plug-in reports on standard output while fn runs, with its
// diagnostics switched on for that time only.
#pragma once

#include <string>

#include "loaded_plugin.h"
#include "stdout_capture.h"

namespace qo_test {

template <typename Fn> std::string diagnosticsOf(Fn &&fn)
{
    auto enable = exported<void (*)(QO_BOOL)>("PLAYER_DBG_Enable");
    if (enable == nullptr) {
        return {};
    }
    StdoutCapture out;
    enable(QO_TRUE);
    fn();
    enable(QO_FALSE);
    return out.finish();
}

} // namespace qo_test
