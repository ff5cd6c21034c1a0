// An in-memory Blu-ray title behind the bd_double hooks that reads and seeks
// the way libbluray 1.3.4 does. A test describes the title (Title), makes a
// MemoryDisc of it and install()s it; the plug-in then opens, reads and seeks
// it through the ordinary bd_ calls. Any hook may be replaced afterwards.
//
// The title's bytes are a function of their position, so a title of any size
// (beyond 4 GiB too) costs no memory: 192-byte source packets, packet n with
//   bytes 0-3   n (low 30 bits, big-endian: copy-permission bits 0)
//   byte  4     0x47
//   bytes 5-6   the PID of pidOf(n) (0x1011 unless told), PUSI from pusiOf(n)
//   byte  7     0x10 | (n & 15)
//   bytes 8-15  n, 64 bits big-endian (packetNumber() reads it back)
//   bytes 16-   (n * 7 + i) & 0xFF
// unless makePacket builds the packets itself.
//
// libbluray's behaviours, each set through Title:
// - Reads go through 6144-byte units (32 packets, numbered from byte 0). A
//   read stops at a clip start (clipStarts) once it has delivered something.
// - bd_seek(pos) lands on the greatest entry point at or before pos
//   (entryPoints, ascending; empty: on pos itself). At or beyond the reported
//   title size it does not move. It returns the new bd_tell.
// - bd_seek_time(tick) lands on the offset of the greatest timeMap entry at or
//   before tick (before the first: on byte 0). With tick at or beyond
//   durationTicks, or tick >> 33 non-zero, it does not move.
// - stepBack: the first unit read after a seek steps back over the packets of
//   PID 0x1001 or below (PAT, PMT, PCR) right before the landing point in the
//   same unit, and bd_tell moves back with it.
// - droppedUnits: when a unit of that number (byte / 6144) is read, it is
//   dropped: bd_read returns what it had gathered (possibly 0), the next read
//   goes on 6144 bytes further (libbluray's clip position), and bd_tell does
//   not count the dropped bytes, so it runs 6144 behind bd_seek's numbering.
// - readLimit: caps the bytes of one call (short reads); failRead: makes a
//   call answer -1; reportedSize: what bd_get_title_size answers (and bd_seek's
//   bound) when it differs from the bytes there are.
// At the end of the title bd_read answers 0, as often as it is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <libbluray/bluray.h>

namespace memory_disc {

inline constexpr uint64_t kPacketSize = 192;
inline constexpr uint64_t kUnitSize = 6144;
inline constexpr uint16_t kDefaultPid = 0x1011;

struct TimePoint {
    uint64_t tick = 0;   // 90 kHz
    uint64_t offset = 0; // title byte where bd_seek_time lands
};

struct Title {
    uint64_t size = 0;          // bytes that bd_read delivers up to the end
    int64_t reportedSize = -1;  // bd_get_title_size; -1: size
    uint32_t playlist = 0;      // of the one listed title
    uint64_t durationTicks = 0; // its duration, 90 kHz
    std::vector<uint64_t> entryPoints;
    std::vector<TimePoint> timeMap;
    std::vector<uint64_t> clipStarts;
    bool stepBack = false;
    std::set<uint64_t> droppedUnits;
    std::function<uint16_t(uint64_t packet)> pidOf;
    std::function<bool(uint64_t packet)> pusiOf;
    std::function<void(uint64_t packet, uint8_t *bytes)> makePacket; // 192 bytes
    std::function<int(uint64_t position, int len)> readLimit;        // bytes allowed in this call
    std::function<bool(int call, uint64_t position)> failRead;       // call counts from 0
};

class MemoryDisc {
public:
    explicit MemoryDisc(Title title);
    ~MemoryDisc();
    MemoryDisc(const MemoryDisc &) = delete;
    MemoryDisc &operator=(const MemoryDisc &) = delete;

    // Sets every hook of bd_double::hooks() for a disc holding this one title:
    // open, disc information (a Blu-ray), one listed title, its information,
    // playlist selection, the seek flag, and the reading calls below.
    void install();

    // The title's bytes as a straight read delivers them.
    void fill(uint64_t position, uint8_t *dst, size_t len) const;
    std::vector<uint8_t> bytes(uint64_t position, size_t len) const;
    // The straight bytes from `position` with the dropped units left out, as a
    // reader that goes on behind each of them gets them.
    std::vector<uint8_t> bytesSkippingDropped(uint64_t position, size_t len) const;

    static uint64_t packetNumber(const uint8_t *packet);
    static uint16_t pid(const uint8_t *packet);

    // The disc library's calls; install() routes the hooks to them.
    int read(unsigned char *buf, int len);
    int64_t seek(uint64_t position);
    int64_t seekTime(uint64_t tick);
    uint64_t tell() const { return tell_; }
    uint64_t titleSize() const;

    // Byte (in bd_seek's numbering) that the next read starts from.
    uint64_t position() const { return position_; }

    const Title &title() const { return title_; }

    // What the plug-in asked for, in order.
    std::vector<uint64_t> seeks;     // bd_seek positions
    std::vector<uint64_t> timeSeeks; // bd_seek_time ticks
    std::vector<int> seekFlags;      // _bluray_setseekflag flags
    std::vector<int> readSizes;      // bd_read lengths
    std::vector<std::string> releases; // "bd_free_title_info", "bd_close" in order
    std::string openedPath;
    std::vector<uint32_t> selectedPlaylists;

private:
    void land(uint64_t position);
    void makePacket(uint64_t number, uint8_t *packet) const;
    uint64_t nextClipStart(uint64_t position) const;

    Title title_;
    uint64_t position_ = 0;
    uint64_t tell_ = 0;
    bool seekPending_ = false;
    bool unitLoaded_ = false;
    int readCalls_ = 0;
    BLURAY_DISC_INFO discInfo_{};
};

} // namespace memory_disc
