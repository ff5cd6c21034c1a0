// SPDX-License-Identifier: LGPL-2.1-or-later
// A table row's name ("mark-past-the-end") as a test name, which allows
// only letters, digits and '_'.
#pragma once

#include <string>

namespace qo_test {

inline std::string testName(const char *name)
{
    std::string text = name;
    for (char &c : text) {
        c = c == '-' ? '_' : c;
    }
    return text;
}

} // namespace qo_test
