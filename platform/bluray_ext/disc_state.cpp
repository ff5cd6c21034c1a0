// SPDX-License-Identifier: LGPL-2.1-or-later
#include "disc_state.h"

#include <map>
#include <mutex>

namespace bluray_ext {
namespace {

struct DiscState {
    SeekRule rule = SeekRule::atOrBefore;
    std::optional<uint32_t> playlist;

    bool holdsDefaults() const { return rule == SeekRule::atOrBefore && !playlist; }
};

// One entry per disc that holds something other than the defaults: it goes
// as soon as its state is back to them, and on bd_close, so the table holds
// no more than the discs open and leaks nothing.
class DiscTable {
public:
    template <typename Change> void change(BLURAY *bd, Change &&apply)
    {
        std::lock_guard lock(mutex_);
        auto it = discs_.find(bd);
        DiscState state = it == discs_.end() ? DiscState{} : it->second;
        apply(state);
        if (state.holdsDefaults()) {
            if (it != discs_.end()) {
                discs_.erase(it);
            }
        } else if (it != discs_.end()) {
            it->second = state;
        } else {
            discs_.emplace(bd, state);
        }
    }

    DiscState read(BLURAY *bd)
    {
        std::lock_guard lock(mutex_);
        auto it = discs_.find(bd);
        return it == discs_.end() ? DiscState{} : it->second;
    }

    void forget(BLURAY *bd)
    {
        std::lock_guard lock(mutex_);
        discs_.erase(bd);
    }

    size_t size()
    {
        std::lock_guard lock(mutex_);
        return discs_.size();
    }

private:
    std::mutex mutex_;
    std::map<BLURAY *, DiscState> discs_;
};

DiscTable &table()
{
    static DiscTable discs;
    return discs;
}

} // namespace

void setSeekRule(BLURAY *bd, SeekRule rule)
{
    table().change(bd, [rule](DiscState &s) { s.rule = rule; });
}

SeekRule seekRule(BLURAY *bd)
{
    return table().read(bd).rule;
}

void rememberPlaylist(BLURAY *bd, uint32_t playlist)
{
    table().change(bd, [playlist](DiscState &s) { s.playlist = playlist; });
}

void forgetPlaylist(BLURAY *bd)
{
    table().change(bd, [](DiscState &s) { s.playlist.reset(); });
}

std::optional<uint32_t> rememberedPlaylist(BLURAY *bd)
{
    return table().read(bd).playlist;
}

void forgetDisc(BLURAY *bd)
{
    table().forget(bd);
}

size_t rememberedDiscs()
{
    return table().size();
}

} // namespace bluray_ext
