// SPDX-License-Identifier: LGPL-2.1-or-later
// The discs and title information handed to the plug-in, and every misuse
// of them: a call on a disc never opened or already closed (a close twice
// among them), a title information freed twice or never given out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <libbluray/bluray.h>

namespace scripted {

class DiscLedger {
public:
    DiscLedger();
    ~DiscLedger();
    DiscLedger(const DiscLedger &) = delete;
    DiscLedger &operator=(const DiscLedger &) = delete;

    // A new open disc: its number (from 0, in opening order) and handle.
    size_t open();
    BLURAY *handle(size_t disc) const;
    // The number of the open disc behind bd; nullopt (and a problem noted
    // under `function`) when it is not an open disc.
    std::optional<size_t> find(BLURAY *bd, const char *function);
    void close(BLURAY *bd);

    // Title information given out (calloc'd) and freed.
    BLURAY_TITLE_INFO *lend(uint32_t index);
    void takeBack(BLURAY_TITLE_INFO *info);

    int discsOpened() const { return static_cast<int>(open_.size()); }
    int discsOpen() const;
    int titleInfosOut() const { return static_cast<int>(infos_.size()); }
    const std::vector<std::string> &problems() const { return problems_; }

private:
    std::vector<bool> open_;
    std::vector<unsigned char> standIns_; // addresses that stand for discs
    std::vector<BLURAY_TITLE_INFO *> infos_;
    std::vector<std::string> problems_;
};

} // namespace scripted
