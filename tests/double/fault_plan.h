// SPDX-License-Identifier: LGPL-2.1-or-later
// Which disc-library calls fail, and how. Every call is logged (with the
// phase the scenario marked); a call fails when it is the n-th call from
// the arming, or the n-th (or every) call of its function.
#pragma once

#include <string>
#include <vector>

namespace scripted {

// How a call fails. Not every kind applies to every function (see variants()).
enum class Failure {
    Null,       // a pointer result: NULL; a count: 0
    Negative,   // -1 (a count is written all the same)
    Zero,       // 0 where a count or position is expected
    Short,      // bd_read delivers a third of what was asked
    Beyond,     // bd_tell reports a position past the title's end
    Partial,    // _bluray_getinfo_clpi fills the first list, then fails
    Filled,     // _bluray_getinfo_clpi fills every list, then fails
    EmptyCount, // _bluray_getprogramnum succeeds with a count of 0
};
const char *name(Failure f);
// The failure kinds that make sense for a function ("bd_read" ...); empty
// for the functions that cannot fail (bd_close, bd_free_title_info).
std::vector<Failure> variants(const std::string &function);

class FaultPlan {
public:
    // The n-th call from now (1-based, any function) fails; 0: none.
    void failCall(long n, Failure how);
    // The n-th call of `function` from now fails (1-based); 0: every one.
    void failCallOf(const std::string &function, Failure how, long n = 0);
    // No call fails any more.
    void clear();

    // Logs a call of `function`; true (and how) when it is to fail.
    bool strikes(const char *function, Failure *how);

    void setPhase(const std::string &phase) { phase_ = phase; }
    // Names of the calls made, in order, and the phase of each.
    const std::vector<std::string> &callLog() const { return log_; }
    const std::vector<std::string> &phaseLog() const { return phases_; }

private:
    struct Strike {
        std::string function; // empty: any
        long at;              // call number (of that function) that fails; 0: every
        Failure how;
    };
    long callsOf(const std::string &function) const;

    std::vector<Strike> strikes_;
    std::vector<std::string> log_;
    std::vector<std::string> phases_;
    std::string phase_;
};

} // namespace scripted
