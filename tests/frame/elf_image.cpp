// SPDX-License-Identifier: LGPL-2.1-or-later
#include "elf_image.h"

#include <elf.h>

#include <cstring>
#include <map>
#include <stdexcept>

#include "file_bytes.h"

namespace {

// The 32-bit types and macros under names shared with Elf64, so that readImage can be written once
// and take the class as its template argument.
struct Elf32 {
    using Ehdr = Elf32_Ehdr;
    using Shdr = Elf32_Shdr;
    using Dyn = Elf32_Dyn;
    using Sym = Elf32_Sym;
    // The binding sits in the upper four bits of st_info and the type in the lower four: 0x12 is
    // binding 1 (global) and type 2 (function).
    static unsigned bind(unsigned char info) { return ELF32_ST_BIND(info); }
    static unsigned type(unsigned char info) { return ELF32_ST_TYPE(info); }
    static unsigned visibility(unsigned char other) { return ELF32_ST_VISIBILITY(other); }
};

// The record types cannot be shared with Elf32: the 64-bit symbol has wider fields and also a
// different field order.
struct Elf64 {
    using Ehdr = Elf64_Ehdr;
    using Shdr = Elf64_Shdr;
    using Dyn = Elf64_Dyn;
    using Sym = Elf64_Sym;
    static unsigned bind(unsigned char info) { return ELF64_ST_BIND(info); }
    static unsigned type(unsigned char info) { return ELF64_ST_TYPE(info); }
    static unsigned visibility(unsigned char other) { return ELF64_ST_VISIBILITY(other); }
};

// Bounds-checked access to the file's bytes. It holds a reference, so the vector must outlive it
// and stay unchanged; readElfImage keeps both for the whole call.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}

    template <typename T> bool at(uint64_t offset, T &out) const
    {
        // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids an
        // overflow in offset + sizeof(T). In a 100-byte file a 64-byte record fits at offset 36
        // but not at 37.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) {
            return false;
        }
        // Copied rather than cast, because an offset taken from the file need not be aligned for
        // T.
        std::memcpy(&out, bytes_.data() + offset, sizeof(T));
        return true;
    }

    // Stops at the terminating zero or at the end of the file; an offset past the end gives an
    // empty string.
    std::string text(uint64_t offset) const
    {
        std::string s;
        while (offset < bytes_.size() && bytes_[offset] != '\0') {
            s.push_back(static_cast<char>(bytes_[offset++]));
        }
        return s;
    }

private:
    const std::vector<uint8_t> &bytes_;
};

// Finds the sections first, then reads dynamic entries, version needs and symbols in that order,
// since the symbols look up the version map. After a failure the image may be partly filled.
template <typename E> bool readImage(const Reader &file, ElfImage &image, std::string &error)
{
    typename E::Ehdr header;
    if (!file.at(0, header)) {
        error = "truncated header";
        return false;
    }
    std::vector<typename E::Shdr> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i) {
        // The step is the entry size stated in the header, not sizeof(Shdr), so larger entries are
        // still found.
        if (!file.at(header.e_shoff + i * header.e_shentsize, sections[i])) {
            error = "truncated section table";
            return false;
        }
    }
    // These point into sections, which must not be resized from here on. If a type occurs twice,
    // the last one wins.
    const typename E::Shdr *dynsym = nullptr;
    const typename E::Shdr *dynamic = nullptr;
    const typename E::Shdr *versym = nullptr;
    const typename E::Shdr *verneed = nullptr;
    for (const auto &s : sections) {
        if (s.sh_type == SHT_DYNSYM) {
            dynsym = &s;
        }
        if (s.sh_type == SHT_DYNAMIC) {
            dynamic = &s;
        }
        if (s.sh_type == SHT_GNU_versym) {
            versym = &s;
        }
        if (s.sh_type == SHT_GNU_verneed) {
            verneed = &s;
        }
    }
    // sh_link is the index of the string table that belongs to a section, so it is checked before
    // it is used as a subscript. The two version sections are optional.
    if (dynsym == nullptr || dynamic == nullptr || dynsym->sh_link >= sections.size() ||
        dynamic->sh_link >= sections.size()) {
        error = "no dynamic section or dynamic symbol table";
        return false;
    }
    const uint64_t strings = sections[dynamic->sh_link].sh_offset;

    for (uint64_t off = 0; off + sizeof(typename E::Dyn) <= dynamic->sh_size; off += sizeof(typename E::Dyn)) {
        typename E::Dyn entry;
        // DT_NULL ends the table even if the section has room left. An unreadable entry also just
        // ends the loop, whereas an unreadable symbol is an error.
        if (!file.at(dynamic->sh_offset + off, entry) || entry.d_tag == DT_NULL) {
            break;
        }
        if (entry.d_tag == DT_NEEDED) {
            image.needed.push_back(file.text(strings + entry.d_un.d_val));
        }
        if (entry.d_tag == DT_SYMBOLIC) {
            image.symbolicTag = true;
        }
        if (entry.d_tag == DT_FLAGS) {
            image.flags = entry.d_un.d_val;
        }
    }

    // Version index -> the file whose version an undefined symbol needs.
    std::map<uint16_t, std::string> versionFiles;
    if (verneed != nullptr && verneed->sh_link < sections.size()) {
        const uint64_t verStrings = sections[verneed->sh_link].sh_offset;
        uint64_t need = verneed->sh_offset;
        for (;;) {
            Elf32_Verneed vn; // the same layout in both classes
            if (!file.at(need, vn)) {
                break;
            }
            // vn_aux counts from the start of this record, and vna_next below from the current
            // auxiliary entry.
            uint64_t aux = need + vn.vn_aux;
            for (unsigned i = 0; i < vn.vn_cnt; ++i) {
                Elf32_Vernaux va;
                if (!file.at(aux, va)) {
                    break;
                }
                // Several indexes can lead to one file: if versions 2 and 3 both come from
                // libc.so.6, both map to that name.
                versionFiles[static_cast<uint16_t>(va.vna_other)] = file.text(verStrings + vn.vn_file);
                aux += va.vna_next;
            }
            // A zero distance marks the last record; without this test the loop would read the
            // same one forever.
            if (vn.vn_next == 0) {
                break;
            }
            need += vn.vn_next;
        }
    }

    const uint64_t symStrings = sections[dynsym->sh_link].sh_offset;
    const uint64_t count = dynsym->sh_size / sizeof(typename E::Sym);
    // Entry 0 is the reserved null symbol. A 64-bit table of 240 bytes holds 10 entries of 24
    // bytes, of which 1 to 9 are read.
    for (uint64_t i = 1; i < count; ++i) {
        typename E::Sym sym;
        if (!file.at(dynsym->sh_offset + i * sizeof(typename E::Sym), sym)) {
            error = "truncated symbol table";
            return false;
        }
        const unsigned bind = E::bind(sym.st_info);
        const unsigned visibility = E::visibility(sym.st_other);
        DynamicSymbol s;
        s.name = file.text(symStrings + sym.st_name);
        s.defined = sym.st_shndx != SHN_UNDEF;
        // A weak symbol sets both global and weak; a local one sets neither.
        s.global = bind == STB_GLOBAL || bind == STB_WEAK;
        s.weak = bind == STB_WEAK;
        s.visible = visibility == STV_DEFAULT || visibility == STV_PROTECTED;
        s.type = E::type(sym.st_info);
        s.size = sym.st_size;
        uint16_t version = 0;
        // The version table runs parallel to the symbol table with one 16-bit value per symbol,
        // hence the same index i.
        if (versym != nullptr && file.at(versym->sh_offset + i * sizeof(uint16_t), version)) {
            // The top bit is the hidden mark and not part of the index: 0x8003 stands for index 3.
            // An index without an entry in the map leaves versionFile as it was.
            auto found = versionFiles.find(static_cast<uint16_t>(version & 0x7fff));
            if (found != versionFiles.end()) {
                s.versionFile = found->second;
            }
        }
        image.symbols.push_back(s);
    }
    return true;
}

} // namespace

bool readElfImage(const std::string &path, ElfImage &image, std::string &error)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = qo_test::fileBytes(path);
    } catch (const std::exception &) {
        error = "cannot open " + path;
        return false;
    }
    // The size test comes first, as it makes both the comparison and the later access to
    // bytes[EI_CLASS] valid.
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
        error = path + " is no ELF file";
        return false;
    }
    const Reader file(bytes);
    // Clears what an earlier call left, since readImage appends to its lists. The failures above
    // leave the caller's image untouched.
    image = ElfImage{};
    image.elfClass = static_cast<unsigned char>(bytes[EI_CLASS]);
    if (image.elfClass == ELFCLASS32) {
        return readImage<Elf32>(file, image, error);
    }
    if (image.elfClass == ELFCLASS64) {
        return readImage<Elf64>(file, image, error);
    }
    error = path + ": unknown ELF class";
    return false;
}
