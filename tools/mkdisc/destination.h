// SPDX-License-Identifier: LGPL-2.1-or-later
// The destination folder of a disc: mkdisc replaces only what it wrote
// there itself, as its list of written files (with their sizes and times)
// says. Anything else is never removed; with force, what stands in the way
// is renamed aside instead.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mkdisc {

// The list of written files, beside BDMV/ and truth.json.
inline constexpr const char *kWrittenFilesName = "mkdisc-files.json";

// Paths under `dir` (relative) that mkdisc did not write, or that changed
// since it wrote them; empty for a missing or empty folder.
std::vector<std::string> foreignEntries(const std::filesystem::path &dir);

// Makes `dir` ready for a new disc: throws naming what is in the way unless
// every entry is mkdisc's own; with force, renames a foreign BDMV/ and
// truth.json aside and leaves the rest. Then removes mkdisc's own files.
void clearDestination(const std::filesystem::path &dir, bool force);

// Lists every file now under dir/BDMV, and dir/truth.json, as mkdisc's.
void recordWrittenFiles(const std::filesystem::path &dir);

// Makes `dir` when it is missing (true then); throws one line with the
// system's reason when it cannot be made or is not a folder.
bool makeDestination(const std::filesystem::path &dir);

// Throws when a stream to wrap is one of the files a disc in `dir` replaces.
void refuseInputInDestination(const std::filesystem::path &dir, const std::filesystem::path &input);

// Checked before any work. The image may lie in `dir` (mkdisc knows it
// there and leaves it out of itself), not in the disc's own files. One
// that already exists is replaced only when the disc's list names it as
// the image mkdisc wrote, unchanged; else this throws, or with force renames
// it aside. Throws with the system's reason when it cannot be written.
void claimImage(const std::filesystem::path &dir, const std::filesystem::path &image, bool force);
// Adds the image just written to the disc's list.
void recordImage(const std::filesystem::path &dir, const std::filesystem::path &image);

} // namespace mkdisc
