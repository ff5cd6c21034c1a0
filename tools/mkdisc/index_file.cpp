// SPDX-License-Identifier: LGPL-2.1-or-later
#include <stdexcept>

#include "bdmv_files.h"
#include "byte_writer.h"

namespace mkdisc {
namespace {

void hdmvObject(ByteWriter &w, uint16_t idRef)
{
    w.bits(0, 2); // movie playback
    w.bits(0, 14);
    w.u16(idRef);
    w.u32(0);
}

void objectHeader(ByteWriter &w)
{
    w.bits(1, 2); // HDMV object
    w.bits(0, 30);
}

struct Command {
    uint8_t opcode[4];
    uint32_t dst;
};

void command(ByteWriter &w, const Command &c)
{
    for (uint8_t b : c.opcode) {
        w.u8(b);
    }
    w.u32(c.dst);
    w.u32(0);
}

constexpr uint8_t kPlayPl[4] = {0x22, 0x80, 0x00, 0x00};    // PlayPL, immediate playlist number
constexpr uint8_t kJumpTitle[4] = {0x21, 0x81, 0x00, 0x00}; // JumpTitle, immediate title number

void movieObject(ByteWriter &w, const Command &c)
{
    w.u16(0); // resume intention, menu call and title search masks clear
    w.u16(1);
    command(w, c);
}

} // namespace

std::vector<uint8_t> indexFile(size_t titleCount, uint8_t videoFormat, uint8_t frameRate)
{
    if (titleCount == 0 || titleCount > 999) {
        throw std::runtime_error("a disc needs 1 to 999 playlists");
    }
    ByteWriter w;
    w.text("INDX0200", 8);
    w.u32(78); // index start: behind the 34-byte application info at 40
    w.u32(0);
    w.zeros(40 - w.size());
    {
        LengthScope appInfo(w, 4);
        w.u8(0);                       // output mode preference, content flag, dynamic range
        w.bits(videoFormat & 0x0F, 4); // as the first title's video
        w.bits(frameRate & 0x0F, 4);
        w.zeros(32);
    }
    {
        LengthScope index(w, 4);
        objectHeader(w); // first play
        hdmvObject(w, 0);
        objectHeader(w); // top menu
        hdmvObject(w, 1);
        w.u16(static_cast<uint32_t>(titleCount));
        for (size_t i = 0; i < titleCount; ++i) {
            objectHeader(w);
            hdmvObject(w, static_cast<uint16_t>(2 + i));
        }
    }
    return w.bytes();
}

std::vector<uint8_t> movieObjectFile(const std::vector<uint32_t> &playlists)
{
    ByteWriter w;
    w.text("MOBJ0200", 8);
    w.u32(0);
    w.zeros(40 - w.size());
    {
        LengthScope data(w, 4);
        w.u32(0);
        w.u16(static_cast<uint32_t>(2 + playlists.size()));
        movieObject(w, {{kJumpTitle[0], kJumpTitle[1], kJumpTitle[2], kJumpTitle[3]}, 1});
        movieObject(w, {{kJumpTitle[0], kJumpTitle[1], kJumpTitle[2], kJumpTitle[3]}, 1});
        for (uint32_t playlist : playlists) {
            movieObject(w, {{kPlayPl[0], kPlayPl[1], kPlayPl[2], kPlayPl[3]}, playlist});
        }
    }
    return w.bytes();
}

} // namespace mkdisc
