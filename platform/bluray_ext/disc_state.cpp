#include "disc_state.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace bluray_ext {
namespace {

struct DiscState {
    BLURAY *bd = nullptr;  // nullptr: free slot
    SeekRule rule = SeekRule::atOrBefore;
    std::optional<uint32_t> playlist;

    bool holdsDefaults() const { return rule == SeekRule::atOrBefore && !playlist; }
};

// A fixed table: a disc whose state is back to the defaults gives its slot
// up, and bd_close empties it, so the table never grows.
class DiscTable {
public:
    template <typename Change> bool change(BLURAY *bd, Change &&apply)
    {
        std::lock_guard lock(mutex_);
        DiscState *state = find(bd);
        if (!state) {
            DiscState fresh;
            fresh.bd = bd;
            apply(fresh);
            if (fresh.holdsDefaults())
                return true;
            state = find(nullptr);
            if (!state)
                return false;
            *state = fresh;
            return true;
        }
        apply(*state);
        if (state->holdsDefaults())
            *state = DiscState{};
        return true;
    }

    DiscState read(BLURAY *bd)
    {
        std::lock_guard lock(mutex_);
        const DiscState *state = find(bd);
        return state ? *state : DiscState{};
    }

    void forget(BLURAY *bd)
    {
        std::lock_guard lock(mutex_);
        if (DiscState *state = find(bd))
            *state = DiscState{};
    }

private:
    DiscState *find(BLURAY *bd)
    {
        auto it = std::find_if(slots_.begin(), slots_.end(), [bd](const DiscState &s) { return s.bd == bd; });
        return it == slots_.end() ? nullptr : &*it;
    }

    std::mutex mutex_;
    std::array<DiscState, kMaxDiscs> slots_{};
};

DiscTable &table()
{
    static DiscTable discs;
    return discs;
}

}  // namespace

bool setSeekRule(BLURAY *bd, SeekRule rule)
{
    return table().change(bd, [rule](DiscState &s) { s.rule = rule; });
}

SeekRule seekRule(BLURAY *bd) { return table().read(bd).rule; }

void rememberPlaylist(BLURAY *bd, uint32_t playlist)
{
    // A full table only loses the shortcut: the current title index is used.
    table().change(bd, [playlist](DiscState &s) { s.playlist = playlist; });
}

void forgetPlaylist(BLURAY *bd)
{
    table().change(bd, [](DiscState &s) { s.playlist.reset(); });
}

std::optional<uint32_t> rememberedPlaylist(BLURAY *bd) { return table().read(bd).playlist; }

void forgetDisc(BLURAY *bd) { table().forget(bd); }

}  // namespace bluray_ext
