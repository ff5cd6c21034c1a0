// A disc held in memory behind the bd_double hooks: one title whose bytes are
// computed from their position (so a title of several GiB costs nothing),
// libbluray-like positioning, the extension's programme lists, and
// bookkeeping of everything handed out: open discs, title information and
// stream lists. Any one call can be made to fail, which is how the
// disc-library failure tests walk through every bd_ call in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <libbluray/bluray.h>

#include "orvant_bluray.h"

namespace scripted {

struct Stream {
    uint16_t pid;
    uint8_t codingType;
    uint8_t format;
    uint8_t rate;
    const char *lang;
};

struct TitleLayout {
    uint64_t size = 3 * 1024 * 1024 + 7 * 192;  // bytes, a multiple of 192
    uint64_t duration = 200ull * 90000;         // ticks
    uint32_t playlist = 1;
    uint32_t titleCount = 1;                    // bd_get_titles
    std::vector<std::vector<Stream>> programmes{
        {{0x1011, 0x1B, 6, 1, ""}, {0x1100, 0x81, 6, 1, "eng"}, {0x1200, 0x90, 0, 0, "eng"}}};
};

// Layout of the title's bytes. Packet k (192 bytes) holds its number in the
// 4-byte header, the sync byte, and the PID: every fourth packet (k % 4 == 1)
// is audio, the rest video; a video packet with k % 16 == 0 starts a PES
// (payload unit start). Payload bytes are a function of k and the offset.
constexpr uint16_t kVideoPid = 0x1011;
constexpr uint16_t kAudioPid = 0x1100;
constexpr uint32_t kHeadEvery = 16;
uint8_t byteAt(uint64_t position);
void fillBytes(uint64_t position, uint8_t *out, size_t count);
// Whether out[0..count) are the title's bytes from position on.
bool matches(uint64_t position, const uint8_t *bytes, size_t count);

// How a call fails. Not every kind applies to every function (see variants()).
enum class Failure {
    Null,       // a pointer result: NULL; a count: 0
    Negative,   // -1
    Zero,       // 0 where a count or position is expected
    Short,      // bd_read delivers a third of what was asked
    Beyond,     // bd_tell reports a position past the title's end
    Partial,    // _bluray_getinfo_clpi fills the first list, then fails
    EmptyCount, // _bluray_getprogramnum succeeds with a count of 0
};
const char *name(Failure f);
// The failure kinds that make sense for a function ("bd_read" ...); empty
// for the functions that cannot fail (bd_close, bd_free_title_info).
std::vector<Failure> variants(const std::string &function);

class Disc {
public:
    explicit Disc(TitleLayout layout = {});
    ~Disc();
    Disc(const Disc &) = delete;
    Disc &operator=(const Disc &) = delete;

    // Installs the hooks (after bd_double::reset()).
    void install();

    // The n-th hooked call from now on (1-based, counting every bd_ call and
    // extension operation) fails in the given way. 0 switches faults off.
    void failCall(long n, Failure how);
    // Names of the calls made since install(), in order.
    const std::vector<std::string> &callLog() const { return log_; }
    // Marks where the scenario stands, recorded beside each call.
    void setPhase(const std::string &phase) { phase_ = phase; }
    const std::vector<std::string> &phaseLog() const { return phases_; }

    // Receives every stream list handed to the plug-in (for adoption).
    std::function<void(void *)> onHandOver;

    // Bookkeeping.
    int discsOpen() const;
    int discsOpened() const { return opened_; }
    int titleInfosOut() const;
    // Misuse seen: double close, close of an unknown disc, a call on a closed
    // disc, a title information freed twice or never given out.
    const std::vector<std::string> &problems() const { return problems_; }

    const TitleLayout &layout() const { return layout_; }
    // Position of the disc opened last (for tests that look behind the cache).
    uint64_t lastPosition() const;

private:
    struct OpenDisc {
        bool open = false;
        uint64_t position = 0;
        int32_t selected = -1;
        bool seekFlag = false;
    };
    bool failNow(const char *function, Failure *how);
    OpenDisc *lookUp(BLURAY *bd, const char *function);
    void installNavigation();
    void installPositioning();
    void installExtension();

    TitleLayout layout_;
    std::vector<OpenDisc> discs_;
    std::vector<unsigned char> standIns_;
    int opened_ = 0;
    std::vector<BLURAY_TITLE_INFO *> infos_;
    std::vector<std::string> problems_;
    std::vector<std::string> log_;
    std::vector<std::string> phases_;
    std::string phase_;
    long failAt_ = 0;
    Failure failHow_ = Failure::Null;
    BLURAY_DISC_INFO discInfo_{};
};

} // namespace scripted
