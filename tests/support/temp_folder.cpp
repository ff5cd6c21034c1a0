// SPDX-License-Identifier: LGPL-2.1-or-later
#include "temp_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace qo_test {

TempFolder::TempFolder(const std::string &stem, const std::filesystem::path &under)
{
    std::filesystem::create_directories(under);
    std::string pattern = (under / (stem + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder like " + pattern);
    }
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace qo_test
