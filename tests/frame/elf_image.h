// SPDX-License-Identifier: LGPL-2.1-or-later
// The dynamic linking facts of a shared library file, read with <elf.h>:
// its NEEDED entries, its flags and its dynamic symbols. Reads ELF32 and
// ELF64 alike, so the test runs on the target (under qemu) as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DynamicSymbol {
    std::string name;
    bool defined;
    bool global; // STB_GLOBAL or STB_WEAK
    bool weak;
    bool visible;  // STV_DEFAULT or STV_PROTECTED
    unsigned type; // STT_...
    uint64_t size;
    std::string versionFile; // file of the version need of an undefined symbol ("" when none)
};

struct ElfImage {
    unsigned elfClass = 0; // ELFCLASS32 or ELFCLASS64
    std::vector<std::string> needed;
    bool symbolicTag = false; // DT_SYMBOLIC present
    uint64_t flags = 0;       // DT_FLAGS
    std::vector<DynamicSymbol> symbols;
};

// Reads the file; on failure returns false and says why in error.
bool readElfImage(const std::string &path, ElfImage &image, std::string &error);
