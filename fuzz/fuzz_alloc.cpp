// SPDX-License-Identifier: LGPL-2.1-or-later
// The fuzz host's PLAYER_MALLOCZ, as a host may define it for the plug-in:
// linked with --wrap=PLAYER_MALLOCZ and --wrap=free, so that the plug-in's
// blocks come from here and go back here.
//
// AddressSanitizer maps, poisons and unmaps every block above 128 KiB anew
// (its secondary allocator), which for the 1 MiB seek frame and the byte
// source's 1 MiB handle costs more per input than all the work they serve.
// Such a block is mapped here once, kept after its free and handed out
// again zeroed by giving its pages back (only the pages written cost
// anything); while free it stays poisoned, so a use after free still shows,
// and a second free of it is a finding.
#include "fuzz_alloc.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "fuzz_host.h"

extern "C" void __real_free(void *block);

namespace {

constexpr QO_U32 kLargeBlock = 128 * 1024;

struct Slot {
    void *block = nullptr;
    QO_U32 size = 0;
    bool inUse = false;
};
Slot slots[4];

void *reuse(QO_U32 size)
{
    for (Slot &s : slots) {
        if (s.block != nullptr && !s.inUse && s.size == size) {
            ASAN_UNPOISON_MEMORY_REGION(s.block, size);
            QO_FUZZ_CHECK(madvise(s.block, size, MADV_DONTNEED) == 0); // reads zero again
            s.inUse = true;
            return s.block;
        }
    }
    for (Slot &s : slots) {
        if (s.block == nullptr) {
            void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) {
                return nullptr;
            }
            s.block = mapped;
            s.size = size;
            s.inUse = true;
            return s.block;
        }
    }
    return nullptr;
}

} // namespace

extern "C" void *__wrap_PLAYER_MALLOCZ(QO_U32 size)
{
    void *block = size >= kLargeBlock ? reuse(size) : nullptr;
    return block != nullptr ? block : std::calloc(1, size);
}

extern "C" void __wrap_free(void *block)
{
    for (Slot &s : slots) {
        if (block != nullptr && s.block == block) {
            QO_FUZZ_CHECK(s.inUse); // freed twice
            s.inUse = false;
            ASAN_POISON_MEMORY_REGION(block, s.size);
            return;
        }
    }
    __real_free(block);
}

int fuzz::largeBlocksInUse()
{
    int n = 0;
    for (const Slot &s : slots) {
        n += s.inUse ? 1 : 0;
    }
    return n;
}
