// SPDX-License-Identifier: LGPL-2.1-or-later
// One open disc's reading of a Title, the way libbluray 1.3.4 reads and
// seeks:
// - Reads go through 6144-byte units (numbered from byte 0). A read stops
//   at a clip start once it has delivered something, and at readLimit.
// - bd_seek(pos) lands on the greatest entry point at or before pos (no
//   entry points: on pos itself); at or beyond the reported title size it
//   does not move. bd_seek_time(tick) lands on the time map's offset; with
//   tick at or beyond the duration, or tick >> 33 non-zero, it does not
//   move. Both return the new bd_tell.
// - stepBack: the first unit read after a seek steps back over the packets
//   of PID 0x1001 or below right before the landing point in the same unit,
//   and bd_tell moves back with it.
// - A dropped unit ends the read with what it had gathered (possibly 0); the
//   next read goes on 6144 bytes further, and bd_tell does not count the
//   dropped bytes, so it runs 6144 behind bd_seek's numbering.
// At the end of the title bd_read answers 0, as often as it is called.
#pragma once

#include <cstdint>

#include "scripted_title.h"

namespace scripted {

class TitleReader {
public:
    explicit TitleReader(const Title &title) : title_(&title) {}

    int read(unsigned char *buf, int len);
    int64_t seek(uint64_t position);
    int64_t seekTime(uint64_t tick);
    uint64_t tell() const { return tell_; }
    // Byte (in bd_seek's numbering) that the next read starts from.
    uint64_t position() const { return position_; }

private:
    void land(uint64_t position);
    void stepBackOverTables();
    uint64_t nextClipStart(uint64_t position) const;

    const Title *title_;
    uint64_t position_ = 0;
    uint64_t tell_ = 0;
    bool seekPending_ = false;
    bool unitLoaded_ = false;
};

} // namespace scripted
