// SPDX-License-Identifier: LGPL-2.1-or-later
#include "fault_plan.h"

#include <algorithm>

namespace scripted {

const char *name(Failure f)
{
    switch (f) {
    case Failure::Null:
        return "null";
    case Failure::Negative:
        return "negative";
    case Failure::Zero:
        return "zero";
    case Failure::Short:
        return "short";
    case Failure::Beyond:
        return "beyond";
    case Failure::Partial:
        return "partial";
    case Failure::Filled:
        return "filled";
    case Failure::EmptyCount:
        return "empty count";
    }
    // With no default label above, a compiler can warn when a new kind lacks its case. This line
    // answers only a value outside the enumeration.
    return "?";
}

std::vector<Failure> variants(const std::string &function)
{
    struct Row {
        const char *function;
        std::vector<Failure> kinds;
    };
    static const Row rows[] = {
        {"bd_open", {Failure::Null}},
        {"bd_get_disc_info", {Failure::Null}},
        {"bd_get_title_info", {Failure::Null}},
        {"bd_get_playlist_info", {Failure::Null}},
        {"bd_get_titles", {Failure::Zero}},
        {"bd_get_title_size", {Failure::Zero}},
        {"bd_select_playlist", {Failure::Zero}},
        {"bd_read", {Failure::Negative, Failure::Zero, Failure::Short}},
        {"bd_tell", {Failure::Negative, Failure::Beyond}},
        {"bd_seek", {Failure::Negative}},
        {"bd_seek_time", {Failure::Negative}},
        {"bd_select_angle", {Failure::Negative}},
        {"bd_seek_chapter", {Failure::Negative}},
        {"_bluray_setseekflag", {Failure::Negative}},
        {"_bluray_getprogramnum", {Failure::Negative, Failure::EmptyCount}},
        {"_bluray_getinfo_clpi", {Failure::Negative, Failure::Partial, Failure::Filled}},
    };
    for (const Row &row : rows) {
        if (function == row.function) {
            return row.kinds;
        }
    }
    // An unknown or misspelt name gets the same empty list as a function that cannot fail.
    return {};
}

long FaultPlan::callsOf(const std::string &function) const
{
    // An empty name counts the whole log, which is how failCall() numbers calls across functions.
    if (function.empty()) {
        return static_cast<long>(log_.size());
    }
    return static_cast<long>(std::count(log_.begin(), log_.end(), function));
}

void FaultPlan::failCall(long n, Failure how)
{
    // Zero or less arms nothing here, whereas failCallOf() takes 0 as every call.
    if (n > 0) {
        strikes_.push_back({"", callsOf("") + n, how});
    }
}

void FaultPlan::failCallOf(const std::string &function, Failure how, long n)
{
    // The relative n becomes an absolute call number: with 3 calls of the function logged and n =
    // 2, its 5th call fails.
    strikes_.push_back({function, n == 0 ? 0 : callsOf(function) + n, how});
}

void FaultPlan::clear()
{
    // Only the strikes go. The log stays, because later arming counts on from its length.
    strikes_.clear();
}

bool FaultPlan::strikes(const char *function, Failure *how)
{
    // Logging comes before matching, so callsOf() already includes this call and the first one
    // after arming matches n = 1.
    log_.push_back(function);
    phases_.push_back(phase_);
    // The strike armed first wins when several match. Without a match *how is left untouched.
    for (const Strike &s : strikes_) {
        if (!s.function.empty() && s.function != function) {
            continue;
        }
        if (s.at == 0 || s.at == callsOf(s.function)) {
            *how = s.how;
            return true;
        }
    }
    return false;
}

} // namespace scripted
