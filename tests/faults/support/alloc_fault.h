// SPDX-License-Identifier: LGPL-2.1-or-later
// Allocation failure and leak accounting for the loaded plug-in.
//
// The test executable defines (and exports) malloc, calloc, realloc and free,
// forwarding to the next definitions in the process (the C library's, or the
// sanitizer's). Because the plug-in's undefined malloc/free bind to the
// executable first, every allocation the plug-in makes passes through here.
//
// An allocation counts as the plug-in's when its immediate caller lies in the
// plug-in's mapped code: PLAYER_MALLOCZ's call to malloc is the only such
// call (handle records, disc records, the locator parse's working copy, the
// catalogue's programme array and every frame buffer). Allocations made by
// libbluray, the extension library, the doubles, the test or the C library
// itself (stdio buffers) are never counted and never failed.
//
// operator new and delete are defined here too: watched C++ code (the
// extension library) sees a failed allocation as std::bad_alloc. Those
// blocks are counted in the window but not kept among the live ones.
//
// Blocks handed to the plug-in by someone else, which it must free (the
// extension's stream lists), can be adopted so that they count as live too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace alloc_fault {

// Counts allocations whose caller lies in the loaded object whose path
// contains nameFragment (e.g. "libbluraydemuxer"). Call after loading it.
bool watchLibrary(const char *nameFragment);

// Opens the fault window: from now on the plug-in's allocations are counted,
// and the failAt-th one (1-based; 0: none) returns NULL. With failFromThere
// every later one in the window fails as well.
void openWindow(long failAt, bool failFromThere = false);
// Closes it; returns how many plug-in allocations the window saw (failed
// ones included).
long closeWindow();
// How many allocations the window failed.
long failedInWindow();

// Plug-in blocks (and adopted blocks) not freed yet.
long live();
// A block that the plug-in now owns and must release with free().
void adopt(void *block);
// Whether a block is among the live ones.
bool isLive(const void *block);
// True when the live table overflowed (the counts above are then unreliable).
bool overflowed();

// Allocation calls of any origin seen so far (for diagnostics).
long totalCalls();

} // namespace alloc_fault
