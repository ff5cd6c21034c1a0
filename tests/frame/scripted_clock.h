// SPDX-License-Identifier: LGPL-2.1-or-later
// The test process's own gettimeofday: the plug-in's call binds to it through
// the process, so a test can script the time of day the plug-in reads.
#pragma once

#include <sys/time.h>

namespace scripted_clock {

// From now on gettimeofday answers this time.
void set(time_t seconds, suseconds_t microseconds);
// Back to the real clock.
void clear();

} // namespace scripted_clock
