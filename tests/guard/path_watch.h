// SPDX-License-Identifier: LGPL-2.1-or-later
// Every look at and open of a file by name in this process, by path, for
// fixtures that change a disc's files at chosen moments: the plug-in looks
// at a disc's path with stat, at a folder's files with fstatat, and opens
// them with openat64 beneath the disc's root (all bound at load time to this
// executable's definitions); libbluray and the test libraries open with
// open64.
#pragma once

#include <atomic>
#include <string>

namespace guard_test {

enum class Access { Look, Open };

// Called before and after each access; path is absolute.
struct PathWatch {
    virtual void before(Access, const std::string &) {}
    virtual void after(Access, const std::string &) {}
    virtual ~PathWatch() = default;
};

// The watch in force; nullptr: none.
extern std::atomic<PathWatch *> gPathWatch;

// Sets the watch for a scope.
class Watching {
public:
    explicit Watching(PathWatch &watch) { gPathWatch = &watch; }
    ~Watching() { gPathWatch = nullptr; }
    Watching(const Watching &) = delete;
    Watching &operator=(const Watching &) = delete;
};

} // namespace guard_test
