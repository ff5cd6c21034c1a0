#include "fault_plan.h"

#include <algorithm>

namespace scripted {

const char *name(Failure f)
{
    switch (f) {
    case Failure::Null: return "null";
    case Failure::Negative: return "negative";
    case Failure::Zero: return "zero";
    case Failure::Short: return "short";
    case Failure::Beyond: return "beyond";
    case Failure::Partial: return "partial";
    case Failure::Filled: return "filled";
    case Failure::EmptyCount: return "empty count";
    }
    return "?";
}

std::vector<Failure> variants(const std::string &function)
{
    if (function == "bd_open" || function == "bd_get_disc_info" || function == "bd_get_title_info") {
        return {Failure::Null};
    }
    if (function == "bd_get_titles" || function == "bd_get_title_size" || function == "bd_select_playlist") {
        return {Failure::Zero};
    }
    if (function == "bd_read") {
        return {Failure::Negative, Failure::Zero, Failure::Short};
    }
    if (function == "bd_tell") {
        return {Failure::Negative, Failure::Beyond};
    }
    if (function == "bd_seek" || function == "bd_seek_time") {
        return {Failure::Negative};
    }
    if (function == "bd_select_angle" || function == "bd_seek_chapter" || function == "_bluray_setseekflag") {
        return {Failure::Negative};
    }
    if (function == "_bluray_getprogramnum") {
        return {Failure::Negative, Failure::EmptyCount};
    }
    if (function == "_bluray_getinfo_clpi") {
        return {Failure::Negative, Failure::Partial, Failure::Filled};
    }
    return {};
}

long FaultPlan::callsOf(const std::string &function) const
{
    if (function.empty()) {
        return static_cast<long>(log_.size());
    }
    return static_cast<long>(std::count(log_.begin(), log_.end(), function));
}

void FaultPlan::failCall(long n, Failure how)
{
    if (n > 0) {
        strikes_.push_back({"", callsOf("") + n, how});
    }
}

void FaultPlan::failCallOf(const std::string &function, Failure how, long n)
{
    strikes_.push_back({function, n == 0 ? 0 : callsOf(function) + n, how});
}

void FaultPlan::clear()
{
    strikes_.clear();
}

bool FaultPlan::strikes(const char *function, Failure *how)
{
    log_.push_back(function);
    phases_.push_back(phase_);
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
