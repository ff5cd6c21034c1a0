// SPDX-License-Identifier: LGPL-2.1-or-later
#include "alloc_fault.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <new>

namespace {

using MallocFn = void *(*)(size_t);
using CallocFn = void *(*)(size_t, size_t);
using ReallocFn = void *(*)(void *, size_t);
using FreeFn = void (*)(void *);

// The next definitions in the process, filled in by resolve(). A pointer that is still null sends
// the matching call to the bootstrap arena.
MallocFn realMalloc;
CallocFn realCalloc;
ReallocFn realRealloc;
FreeFn realFree;

// dlsym may allocate before the real functions are known: serve it from here.
alignas(16) unsigned char bootstrapArena[64 * 1024];
// Only grows: free() ignores arena blocks, so their space is not used again.
size_t bootstrapUsed;
// Set while dlsym runs. An allocation made by dlsym itself enters resolve() again, and this flag
// makes it return at once instead of recursing.
bool resolving;

// Tells bootstrap blocks from real ones. The real free and realloc did not hand these out and must
// not be given them.
bool inArena(const void *p)
{
    auto *b = static_cast<const unsigned char *>(p);
    return b >= bootstrapArena && b < bootstrapArena + sizeof bootstrapArena;
}

void *arenaAlloc(size_t size)
{
    // Rounds up to a multiple of 16, so that each block keeps the arena's alignment: 20 becomes
    // 32, and 16 stays 16.
    size_t rounded = (size + 15) & ~size_t{15};
    if (bootstrapUsed + rounded > sizeof bootstrapArena) {
        return nullptr;
    }
    void *p = bootstrapArena + bootstrapUsed;
    bootstrapUsed += rounded;
    return p; // static storage: already zero
}

void resolve()
{
    if (realMalloc != nullptr || resolving) {
        return;
    }
    resolving = true;
    realCalloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
    realRealloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
    realFree = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
    // Looked up last, because a non-null realMalloc is what tells resolve() that the work is done.
    realMalloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
    resolving = false;
}

// The watched library's mapped range.
uintptr_t watchedBegin;
// One past the end. Both bounds are 0 until watchLibrary() finds its library, and that empty range
// matches no caller.
uintptr_t watchedEnd;

bool windowOpen;
long windowCalls;
long windowFailed;
long failAtCall;
bool failAfter;
long allCalls;

// Live blocks of the plug-in: a small table, since only a handful are alive
// at once; a flat array keeps this free of allocation.
constexpr size_t kLiveCapacity = 8192;
const void *liveBlocks[kLiveCapacity];
size_t liveCount;
// Set when a block could not be stored and not cleared again, as the table stays incomplete from
// then on.
bool liveOverflow;

void remember(const void *p)
{
    if (liveCount == kLiveCapacity) {
        liveOverflow = true;
        return;
    }
    liveBlocks[liveCount++] = p;
}

// Searches from the newest entry and fills the gap with the last one, so the order is not kept:
// removing A from A, B, C leaves C, B. False means that the block was not in the table, as for
// blocks that came from unwatched code.
bool forget(const void *p)
{
    for (size_t i = liveCount; i > 0; --i) {
        if (liveBlocks[i - 1] == p) {
            liveBlocks[i - 1] = liveBlocks[--liveCount];
            return true;
        }
    }
    return false;
}

bool fromWatched(const void *caller)
{
    auto a = reinterpret_cast<uintptr_t>(caller);
    return a >= watchedBegin && a < watchedEnd;
}

// Decides the fate of one plug-in allocation: true means "fail it".
bool countAndDecide()
{
    if (!windowOpen) {
        return false;
    }
    ++windowCalls;
    // With failAtCall 3, calls 1 and 2 pass, 3 fails and 4 passes again; with failAfter set, 4 and
    // later ones fail too. A failAtCall of 0 only counts.
    bool fail = failAtCall > 0 && (windowCalls == failAtCall || (failAfter && windowCalls > failAtCall));
    if (fail) {
        ++windowFailed;
    }
    return fail;
}

struct RangeQuery {
    const char *fragment;
    uintptr_t begin;
    uintptr_t end;
};

// Callback for dl_iterate_phdr: 0 moves on to the next object, and 1 stops at the first whose path
// contains the fragment.
int findRange(struct dl_phdr_info *info, size_t, void *data)
{
    auto *q = static_cast<RangeQuery *>(data);
    if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, q->fragment) == nullptr) {
        return 0;
    }
    // Starts with the bounds crossed, so the first loadable segment sets both. Segments at 0x10000
    // to 0x10500 and 0x12000 to 0x12300 give 0x10000 to 0x12300, with the gap included.
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) {
            continue;
        }
        uintptr_t from = info->dlpi_addr + ph.p_vaddr;
        uintptr_t to = from + ph.p_memsz;
        lo = from < lo ? from : lo;
        hi = to > hi ? to : hi;
    }
    q->begin = lo;
    q->end = hi;
    return 1;
}

} // namespace

namespace alloc_fault {

bool watchLibrary(const char *nameFragment)
{
    RangeQuery q{nameFragment, 0, 0};
    dl_iterate_phdr(findRange, &q);
    watchedBegin = q.begin;
    watchedEnd = q.end;
    // Without a match the query keeps its zeros, so the result is false and any range watched
    // before is dropped.
    return watchedEnd > watchedBegin;
}

void openWindow(long failAt, bool failFromThere)
{
    // Only the window's own counters start afresh; the live table carries over from one window to
    // the next.
    windowCalls = 0;
    windowFailed = 0;
    failAtCall = failAt;
    failAfter = failFromThere;
    windowOpen = true;
}

long closeWindow()
{
    // The counters are kept, so failedInWindow() can still be asked after closing.
    windowOpen = false;
    return windowCalls;
}

long failedInWindow()
{
    return windowFailed;
}

long live()
{
    return static_cast<long>(liveCount);
}

void adopt(void *block)
{
    if (block != nullptr) {
        remember(block);
    }
}

bool isLive(const void *block)
{
    for (size_t i = 0; i < liveCount; ++i) {
        if (liveBlocks[i] == block) {
            return true;
        }
    }
    return false;
}

bool overflowed()
{
    return liveOverflow;
}

long totalCalls()
{
    return allCalls;
}

} // namespace alloc_fault

extern "C" {

__attribute__((visibility("default"))) void *malloc(size_t size)
{
    resolve();
    if (realMalloc == nullptr) {
        return arenaAlloc(size);
    }
    ++allCalls;
    // The return address has to be taken in the exported function itself. Taken inside a helper it
    // would be an address in this file, and no call would look like the plug-in's.
    if (fromWatched(__builtin_return_address(0))) {
        // Decided before the real call, so a failed allocation leaves nothing behind to free.
        if (countAndDecide()) {
            return nullptr;
        }
        void *p = realMalloc(size);
        if (p != nullptr) {
            remember(p);
        }
        return p;
    }
    return realMalloc(size);
}

__attribute__((visibility("default"))) void *calloc(size_t count, size_t size)
{
    resolve();
    if (realCalloc == nullptr) {
        // The division checks that count * size cannot wrap, and the test for 0 keeps it from
        // dividing by zero.
        return count != 0 && size > SIZE_MAX / count ? nullptr : arenaAlloc(count * size);
    }
    ++allCalls;
    if (fromWatched(__builtin_return_address(0))) {
        if (countAndDecide()) {
            return nullptr;
        }
        void *p = realCalloc(count, size);
        if (p != nullptr) {
            remember(p);
        }
        return p;
    }
    return realCalloc(count, size);
}

__attribute__((visibility("default"))) void *realloc(void *old, size_t size)
{
    resolve();
    if (old != nullptr && inArena(old)) {
        // Rare: a bootstrap block grows. Copy out of the arena.
        void *p = malloc(size);
        if (p != nullptr) {
            // The arena keeps no block sizes, so the copy is limited by the distance to its end. A
            // block 32 bytes before the end that grows to 100 has 32 bytes copied.
            size_t room =
                static_cast<size_t>(bootstrapArena + sizeof bootstrapArena - static_cast<unsigned char *>(old));
            std::memcpy(p, old, size < room ? size : room);
        }
        return p;
    }
    if (realRealloc == nullptr) {
        return arenaAlloc(size);
    }
    ++allCalls;
    bool watched = fromWatched(__builtin_return_address(0));
    // Comes before forget(), so that after an injected failure the old block is still valid and
    // still listed as live.
    if (watched && countAndDecide()) {
        return nullptr;
    }
    bool wasLive = old != nullptr && forget(old);
    void *p = realRealloc(old, size);
    if (p == nullptr) {
        if (wasLive) {
            remember(old); // realloc failed: the old block is still there
        }
        return nullptr;
    }
    // A block that was live stays live under its new address whoever resizes it, and a watched
    // caller's new block joins the table.
    if (wasLive || watched) {
        remember(p);
    }
    return p;
}

__attribute__((visibility("default"))) void free(void *p)
{
    if (p == nullptr || inArena(p)) {
        return;
    }
    resolve();
    // Done for callers of every origin: a plug-in block that other code frees is no longer live
    // either.
    forget(p);
    realFree(p);
}

} // extern "C"

// operator new and delete, for watched code written in C++: a failed
// allocation throws std::bad_alloc, as the C++ library's own does.
namespace {

// Shared by the four operator new forms, which pass in their own return address. It calls
// realMalloc directly, so the call is counted once, and it does not remember the block.
void *newBlock(size_t size, const void *caller)
{
    resolve();
    ++allCalls;
    if (fromWatched(caller) && countAndDecide()) {
        throw std::bad_alloc();
    }
    // A request for 0 bytes becomes 1, because malloc(0) may return null, which would be taken for
    // a failure here, while operator new must return a pointer.
    void *p = realMalloc != nullptr ? realMalloc(size == 0 ? 1 : size) : arenaAlloc(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

__attribute__((visibility("default"))) void *operator new(size_t size)
{
    return newBlock(size, __builtin_return_address(0));
}

__attribute__((visibility("default"))) void *operator new[](size_t size)
{
    return newBlock(size, __builtin_return_address(0));
}

// The nothrow forms too (the decryption stand-ins allocate with them), so
// that every block the delete operators below free came from malloc.
__attribute__((visibility("default"))) void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    // The exception has to be caught here: leaving a noexcept function with it would end the
    // process.
    try {
        return newBlock(size, __builtin_return_address(0));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    try {
        return newBlock(size, __builtin_return_address(0));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) void operator delete(void *p) noexcept
{
    // Goes to the free() above, which also recognises a block that newBlock() took from the arena.
    free(p);
}

__attribute__((visibility("default"))) void operator delete[](void *p) noexcept
{
    free(p);
}

__attribute__((visibility("default"))) void operator delete(void *p, size_t) noexcept
{
    free(p);
}

__attribute__((visibility("default"))) void operator delete[](void *p, size_t) noexcept
{
    free(p);
}
