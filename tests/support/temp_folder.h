// SPDX-License-Identifier: LGPL-2.1-or-later
// A folder of its own for one test process (tests run in parallel), removed
// with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace qo_test {

class TempFolder {
public:
    // under/stem-XXXXXX; throws when the folder cannot be made.
    explicit TempFolder(const std::string &stem = "qo-test",
                        const std::filesystem::path &under = std::filesystem::temp_directory_path());
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace qo_test
