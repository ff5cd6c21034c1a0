// SPDX-License-Identifier: LGPL-2.1-or-later
#include "disc_ledger.h"

#include <algorithm>
#include <cstdlib>

namespace scripted {
namespace {

// Keeps account of the discs and title information lent to the plug-in and turns misuse into text
// in problems_. A disc is an index into open_, which only grows, and its handle is an address
// inside standIns_ that find() maps back to the index.
constexpr size_t kStandIns = 1 << 12;

} // namespace

// Sized once; resizing could move the bytes and invalidate every handle given out.
DiscLedger::DiscLedger() : standIns_(kStandIns) {}

DiscLedger::~DiscLedger()
{
    for (BLURAY_TITLE_INFO *info : infos_) {
        std::free(info);
    }
}

size_t DiscLedger::open()
{
    open_.push_back(true);
    return open_.size() - 1;
}

BLURAY *DiscLedger::handle(size_t disc) const
{
    // Stand-ins are reused round-robin; the newest disc on one is the live one.
    return reinterpret_cast<BLURAY *>(const_cast<unsigned char *>(&standIns_[disc % kStandIns]));
}

std::optional<size_t> DiscLedger::find(BLURAY *bd, const char *function)
{
    auto *p = reinterpret_cast<unsigned char *>(bd);
    if (p >= standIns_.data() && p < standIns_.data() + standIns_.size()) {
        size_t slot = static_cast<size_t>(p - standIns_.data());
        // Newest first: discs 0 and 4096 share slot 0, and 4096 decides even if it is closed while
        // 0 is open.
        for (size_t i = open_.size(); i > 0; --i) {
            if ((i - 1) % kStandIns != slot) {
                continue;
            }
            if (!open_[i - 1]) {
                problems_.push_back(std::string(function) + " on a closed disc");
                return std::nullopt;
            }
            return i - 1;
        }
    }
    problems_.push_back(std::string(function) + " on a disc never opened");
    return std::nullopt;
}

void DiscLedger::close(BLURAY *bd)
{
    // A second close finds no open disc, and find() notes it.
    if (std::optional<size_t> disc = find(bd, "bd_close")) {
        open_[*disc] = false;
    }
}

int DiscLedger::discsOpen() const
{
    return static_cast<int>(std::count(open_.begin(), open_.end(), true));
}

BLURAY_TITLE_INFO *DiscLedger::lend(uint32_t index)
{
    auto *info = static_cast<BLURAY_TITLE_INFO *>(std::calloc(1, sizeof(BLURAY_TITLE_INFO)));
    info->idx = index;
    infos_.push_back(info);
    return info;
}

void DiscLedger::takeBack(BLURAY_TITLE_INFO *info)
{
    auto it = std::find(infos_.begin(), infos_.end(), info);
    if (it == infos_.end()) {
        // Noted without freeing, so a double free never reaches the heap.
        problems_.push_back("bd_free_title_info of a title information not given out (or freed twice)");
        return;
    }
    infos_.erase(it);
    std::free(info);
}

} // namespace scripted
