// SPDX-License-Identifier: LGPL-2.1-or-later
#include "scripted_clock.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<bool> scripted{false};
timeval scriptedTime{};

using GettimeofdayFn = int (*)(timeval *, void *);

GettimeofdayFn realGettimeofday()
{
    static const auto real = reinterpret_cast<GettimeofdayFn>(dlsym(RTLD_NEXT, "gettimeofday"));
    return real;
}

} // namespace

namespace scripted_clock {

void set(time_t seconds, suseconds_t microseconds)
{
    scriptedTime.tv_sec = seconds;
    scriptedTime.tv_usec = microseconds;
    scripted = true;
}

void clear()
{
    scripted = false;
}

} // namespace scripted_clock

extern "C" int gettimeofday(struct timeval *__restrict tv, void *__restrict tz) noexcept
{
    if (scripted) {
        *tv = scriptedTime;
        return 0;
    }
    return realGettimeofday()(tv, tz);
}
