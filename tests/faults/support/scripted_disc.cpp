/*
 * Plays a Blu-ray title behind the disc library's double, computing the title's bytes from their
 * position instead of storing them. install() fills bd_double's hooks with lambdas that work on
 * one Disc, which must therefore outlive their use. Each hook first logs its call through
 * failNow(), which also tells whether this is the call chosen to fail; hooks given a disc then
 * check it with lookUp(), which notes misuse as a problem. install() clears the log and any
 * planned failure, so failCall() has to come after it.
 */
#include "scripted_disc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bd_double.h"

namespace scripted {

namespace {

// Size of a source packet: four bytes in front of a 188-byte transport packet.
constexpr uint32_t kPacket = 192;
// How many discs can be opened before a handle address is used again.
constexpr size_t kStandIns = 1 << 12;

// One packet in four, numbers 1, 5, 9 and so on, is audio; the others are video.
uint16_t pidOf(uint64_t packet)
{
    return packet % 4 == 1 ? kAudioPid : kVideoPid;
}

// 0x40 is the transport header's mark for a packet in which a new payload unit starts. Audio has
// it on packets 1, 65, 129 and so on, video on multiples of kHeadEvery.
uint8_t flagsOf(uint64_t packet)
{
    if (packet % 4 == 1) {
        return packet % 64 == 1 ? 0x40 : 0x00;
    }
    return packet % kHeadEvery == 0 ? 0x40 : 0x00;
}

// Computes one byte from the packet's number and the offset within it. Bytes 0 to 3 hold the
// number, highest byte first, so packet 300 starts 0, 0, 1, 0x2C. Then come the sync byte 0x47 and
// the flag and PID, which share byte 5.
uint8_t packetByte(uint64_t packet, uint32_t offset)
{
    switch (offset) {
    case 0: return static_cast<uint8_t>(packet >> 24);
    case 1: return static_cast<uint8_t>(packet >> 16);
    case 2: return static_cast<uint8_t>(packet >> 8);
    case 3: return static_cast<uint8_t>(packet);
    case 4: return 0x47;
    case 5: return static_cast<uint8_t>(flagsOf(packet) | (pidOf(packet) >> 8));
    case 6: return static_cast<uint8_t>(pidOf(packet) & 0xFF);
    // Packet 300 at offset 10 gives 9300 + 70 + 1 = 9371, cut to 155. Without the last term,
    // packets 256 apart would have the same payload, and a read from the wrong place could pass as
    // right.
    default: return static_cast<uint8_t>(packet * 31 + offset * 7 + (packet >> 8));
    }
}

} // namespace

uint8_t byteAt(uint64_t position)
{
    // Position 200, for example, is offset 8 of packet 1.
    return packetByte(position / kPacket, static_cast<uint32_t>(position % kPacket));
}

// Gives the same bytes as byteAt() for each position, but divides only once and then steps through
// the packets. The range may start and end inside a packet.
void fillBytes(uint64_t position, uint8_t *out, size_t count)
{
    uint64_t packet = position / kPacket;
    uint32_t offset = static_cast<uint32_t>(position % kPacket);
    for (size_t i = 0; i < count; ++i) {
        out[i] = packetByte(packet, offset);
        if (++offset == kPacket) {
            offset = 0;
            ++packet;
        }
    }
}

// Compares without building the expected bytes in memory, and stops at the first difference. A
// count of 0 matches.
bool matches(uint64_t position, const uint8_t *bytes, size_t count)
{
    uint64_t packet = position / kPacket;
    uint32_t offset = static_cast<uint32_t>(position % kPacket);
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != packetByte(packet, offset)) {
            return false;
        }
        if (++offset == kPacket) {
            offset = 0;
            ++packet;
        }
    }
    return true;
}

const char *name(Failure f)
{
    switch (f) {
    case Failure::Null: return "null";
    case Failure::Negative: return "negative";
    case Failure::Zero: return "zero";
    case Failure::Short: return "short";
    case Failure::Beyond: return "beyond";
    case Failure::Partial: return "partial";
    case Failure::EmptyCount: return "empty count";
    }
    return "?";
}

// Lists the failures that the hook of each function can act out, and has to stay in step with the
// lambdas below. Functions not listed, such as bd_close, give an empty list: their hooks log the
// call but do not act on a failure.
std::vector<Failure> variants(const std::string &function)
{
    if (function == "bd_open" || function == "bd_get_disc_info" || function == "bd_get_title_info") {
        return {Failure::Null};
    }
    if (function == "bd_get_titles" || function == "bd_get_title_size" || function == "bd_select_playlist") {
        return {Failure::Zero};
    }
    if (function == "bd_read") {
        return {Failure::Negative, Failure::Zero, Failure::Short};
    }
    if (function == "bd_tell") {
        return {Failure::Negative, Failure::Beyond};
    }
    if (function == "bd_seek" || function == "bd_seek_time") {
        return {Failure::Negative};
    }
    if (function == "bd_select_angle" || function == "bd_seek_chapter" || function == "_bluray_setseekflag") {
        return {Failure::Negative};
    }
    if (function == "_bluray_getprogramnum") {
        return {Failure::Negative, Failure::EmptyCount};
    }
    if (function == "_bluray_getinfo_clpi") {
        return {Failure::Negative, Failure::Partial};
    }
    return {};
}

Disc::Disc(TitleLayout layout) : layout_(std::move(layout)), standIns_(kStandIns)
{
    discInfo_.bluray_detected = 1;
}

Disc::~Disc()
{
    // Frees the title information that was not given back, so a leak in the tested code is
    // reported by titleInfosOut() and not also by a leak checker.
    for (BLURAY_TITLE_INFO *info : infos_) {
        std::free(info);
    }
}

int Disc::discsOpen() const
{
    // Closed discs stay in the list with open unset, so it is the flag that is counted and not the
    // entries.
    return static_cast<int>(std::count_if(discs_.begin(), discs_.end(), [](const OpenDisc &d) { return d.open; }));
}

int Disc::titleInfosOut() const
{
    return static_cast<int>(infos_.size());
}

uint64_t Disc::lastPosition() const
{
    // Refers to the disc opened last, even if it has been closed since.
    return discs_.empty() ? 0 : discs_.back().position;
}

void Disc::failCall(long n, Failure how)
{
    // Counts from the next logged call: with 5 calls in the log, n = 2 makes the 7th call fail. An
    // n of 0 cancels a planned failure.
    failAt_ = n == 0 ? 0 : static_cast<long>(log_.size()) + n;
    failHow_ = how;
}

// Must run exactly once in each hook, since the length of the log is the number of the current
// call. how is written only when the result is true, so callers may look at it only then.
bool Disc::failNow(const char *function, Failure *how)
{
    log_.push_back(function);
    // Kept at the same length as the log, so that entry i is the phase in which call i was made.
    phases_.push_back(phase_);
    if (failAt_ != 0 && static_cast<long>(log_.size()) == failAt_) {
        *how = failHow_;
        return true;
    }
    return false;
}

// Turns a handle back into its disc, or notes a problem and returns null. The hooks use the result
// only within the same call, because a later open may move the list's entries.
Disc::OpenDisc *Disc::lookUp(BLURAY *bd, const char *function)
{
    auto *p = reinterpret_cast<unsigned char *>(bd);
    if (p < standIns_.data() || p >= standIns_.data() + standIns_.size()) {
        problems_.push_back(std::string(function) + " on a disc never opened");
        return nullptr;
    }
    size_t slot = static_cast<size_t>(p - standIns_.data());
    // Slots are reused round-robin; the newest disc in a slot is the live one.
    for (size_t i = discs_.size(); i > 0; --i) {
        // Discs 0 and 4096 both have slot 0. Searching from the end finds 4096 first, so the newer
        // disc answers for the address.
        if ((i - 1) % kStandIns == slot) {
            if (!discs_[i - 1].open) {
                problems_.push_back(std::string(function) + " on a closed disc");
                return nullptr;
            }
            return &discs_[i - 1];
        }
    }
    problems_.push_back(std::string(function) + " on a disc never opened");
    return nullptr;
}

void Disc::install()
{
    // Only the log and the planned failure are reset; discs, title information and problems from
    // before stay on record.
    log_.clear();
    phases_.clear();
    failAt_ = 0;
    auto &h = bd_double::hooks();
    h.open = [this](const char *, const char *) -> BLURAY * {
        Failure how;
        // A failed open adds no disc, so discsOpen() does not expect a close for it.
        if (failNow("bd_open", &how)) {
            return nullptr;
        }
        discs_.push_back(OpenDisc{true, 0, -1, false});
        ++opened_;
        return reinterpret_cast<BLURAY *>(&standIns_[(discs_.size() - 1) % kStandIns]);
    };
    h.close = [this](BLURAY *bd) {
        Failure how;
        // The answer is ignored because bd_close has no result to fail with, but the call still
        // has to be logged and numbered.
        failNow("bd_close", &how);
        if (OpenDisc *d = lookUp(bd, "bd_close")) {
            d->open = false;
        }
    };
    installNavigation();
    installPositioning();
    installExtension();
}

void Disc::installNavigation()
{
    auto &h = bd_double::hooks();
    h.discInfo = [this](BLURAY *bd) -> const BLURAY_DISC_INFO * {
        Failure how;
        bool fail = failNow("bd_get_disc_info", &how);
        // The disc is looked up first, so misuse is recorded even on a call that is set to fail.
        // The hooks below keep to the same order.
        return lookUp(bd, "bd_get_disc_info") && !fail ? &discInfo_ : nullptr;
    };
    h.getTitles = [this](BLURAY *bd, uint8_t, uint32_t) -> uint32_t {
        Failure how;
        bool fail = failNow("bd_get_titles", &how);
        return lookUp(bd, "bd_get_titles") && !fail ? layout_.titleCount : 0;
    };
    h.titleInfo = [this](BLURAY *bd, uint32_t index, unsigned) -> BLURAY_TITLE_INFO * {
        Failure how;
        bool fail = failNow("bd_get_title_info", &how);
        // An index past the last title is answered with null, but is not noted as a problem.
        if (!lookUp(bd, "bd_get_title_info") || fail || index >= layout_.titleCount) {
            return nullptr;
        }
        auto *info = static_cast<BLURAY_TITLE_INFO *>(std::calloc(1, sizeof(BLURAY_TITLE_INFO)));
        info->idx = index;
        info->playlist = layout_.playlist + index;
        // Halves with each title: a first duration of 7200 is followed by 3600 and 1800.
        info->duration = layout_.duration >> index; // title 0 is the longest
        infos_.push_back(info);
        return info;
    };
    h.freeTitleInfo = [this](BLURAY_TITLE_INFO *info) {
        Failure how;
        failNow("bd_free_title_info", &how);
        auto it = std::find(infos_.begin(), infos_.end(), info);
        // Returns before std::free, so a second release of the same block is reported instead of
        // corrupting the heap.
        if (it == infos_.end()) {
            problems_.push_back("bd_free_title_info of a title information not given out (or freed twice)");
            return;
        }
        infos_.erase(it);
        std::free(info);
    };
    h.selectPlaylist = [this](BLURAY *bd, uint32_t playlist) -> int {
        Failure how;
        bool fail = failNow("bd_select_playlist", &how);
        OpenDisc *d = lookUp(bd, "bd_select_playlist");
        // Accepts titleCount playlists from the first one on: with playlist 1 and three titles
        // these are 1, 2 and 3. 0 is the failure result.
        if (!d || fail || playlist < layout_.playlist || playlist >= layout_.playlist + layout_.titleCount) {
            return 0;
        }
        d->selected = static_cast<int32_t>(playlist);
        // Selecting a playlist starts it from the beginning, even if it was already selected.
        d->position = 0;
        return 1;
    };
    h.selectAngle = [this](BLURAY *bd, unsigned) -> int {
        Failure how;
        bool fail = failNow("bd_select_angle", &how);
        return lookUp(bd, "bd_select_angle") && !fail ? 1 : -1;
    };
    h.seekChapter = [this](BLURAY *bd, unsigned) -> int64_t {
        Failure how;
        bool fail = failNow("bd_seek_chapter", &how);
        OpenDisc *d = lookUp(bd, "bd_seek_chapter");
        // The chapter is not acted on; the call succeeds and reports the position unchanged.
        return d && !fail ? static_cast<int64_t>(d->position) : -1;
    };
}

void Disc::installPositioning()
{
    auto &h = bd_double::hooks();
    h.seekTime = [this](BLURAY *bd, uint64_t tick) -> int64_t {
        Failure how;
        bool fail = failNow("bd_seek_time", &how);
        OpenDisc *d = lookUp(bd, "bd_seek_time");
        if (!d || fail) {
            return -1;
        }
        // Like libbluray: out of range, the position stays.
        if (tick < layout_.duration && (tick >> 33) == 0) {
            uint64_t packets = layout_.size / kPacket;
            // Maps time to packets in proportion, then goes back to the last multiple of
            // kHeadEvery. With 1000 packets and a duration of 900000, tick 450000 is packet 500;
            // if kHeadEvery were 32, the position would be packet 480, byte 92160. The check above
            // also rules out a duration of 0.
            uint64_t packet = tick * packets / layout_.duration;
            d->position = (packet - packet % kHeadEvery) * kPacket;
        }
        return static_cast<int64_t>(d->position);
    };
    h.seek = [this](BLURAY *bd, uint64_t position) -> int64_t {
        Failure how;
        bool fail = failNow("bd_seek", &how);
        OpenDisc *d = lookUp(bd, "bd_seek");
        if (!d || fail) {
            return -1;
        }
        // Goes back to the start of the packet, so 500 becomes 384. A position at or past the end
        // changes nothing, and the old position is returned.
        if (position < layout_.size) {
            d->position = position - position % kPacket;
        }
        return static_cast<int64_t>(d->position);
    };
    h.tell = [this](BLURAY *bd) -> uint64_t {
        Failure how;
        bool fail = failNow("bd_tell", &how);
        OpenDisc *d = lookUp(bd, "bd_tell");
        if (!d) {
            return 0;
        }
        if (fail) {
            // Either a position past the end of the title, or -1 as it looks in an unsigned
            // result.
            return how == Failure::Beyond ? layout_.size + 6144 : UINT64_MAX;
        }
        return d->position;
    };
    h.read = [this](BLURAY *bd, unsigned char *buffer, int length) -> int {
        Failure how;
        bool fail = failNow("bd_read", &how);
        OpenDisc *d = lookUp(bd, "bd_read");
        if (!d || length < 0) {
            return -1;
        }
        if (fail && how == Failure::Negative) {
            return -1;
        }
        if (fail && how == Failure::Zero) {
            return 0;
        }
        // Guards the subtraction, which is unsigned and would wrap to a huge count if the position
        // were past the end.
        uint64_t left = d->position < layout_.size ? layout_.size - d->position : 0;
        uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(length), left);
        if (fail && how == Failure::Short) {
            // A request for 6144 bytes gets 2048, which is not a whole number of packets, so the
            // next read starts inside one. Requests under 3 bytes get 0.
            count /= 3;
        }
        fillBytes(d->position, buffer, static_cast<size_t>(count));
        // Moves by the bytes delivered and not by those asked for, so no data is lost after a
        // short read.
        d->position += count;
        return static_cast<int>(count);
    };
    h.titleSize = [this](BLURAY *bd) -> uint64_t {
        Failure how;
        bool fail = failNow("bd_get_title_size", &how);
        return lookUp(bd, "bd_get_title_size") && !fail ? layout_.size : 0;
    };
}

void Disc::installExtension()
{
    auto &h = bd_double::hooks();
    h.setSeekFlag = [this](BLURAY *bd, int flag) -> int {
        Failure how;
        bool fail = failNow("_bluray_setseekflag", &how);
        OpenDisc *d = lookUp(bd, "_bluray_setseekflag");
        if (!d || fail) {
            return -1;
        }
        d->seekFlag = flag != 0;
        return 0;
    };
    h.getProgramNum = [this](BLURAY *bd, int32_t *count) -> int {
        Failure how;
        bool fail = failNow("_bluray_getprogramnum", &how);
        // A negative failure leaves *count unwritten. The other variant, an empty count, reports
        // success with a count of 0.
        if (!lookUp(bd, "_bluray_getprogramnum") || (fail && how == Failure::Negative)) {
            return -1;
        }
        *count = fail ? 0 : static_cast<int32_t>(layout_.programmes.size());
        return 0;
    };
    h.getInfoClpi = [this](BLURAY *bd, BLURAY_PROGRAMME_INFO_S *programmes) -> int {
        Failure how;
        bool fail = failNow("_bluray_getinfo_clpi", &how);
        if (!lookUp(bd, "_bluray_getinfo_clpi") || (fail && how == Failure::Negative)) {
            return -1;
        }
        size_t count = std::min<size_t>(layout_.programmes.size(), BLURAY_MAX_PROGRAMMES);
        // The partial failure fills in one programme at most and still returns -1, so the caller
        // holds a stream list from a call that failed.
        if (fail) {
            count = std::min<size_t>(count, 1);
        }
        for (size_t i = 0; i < count; ++i) {
            const auto &streams = layout_.programmes[i];
            // Asks for at least one element, because calloc with a count of 0 may return null and
            // an empty programme should still come with a block.
            auto *list = static_cast<BLURAY_STREAM_INFO_S *>(
                std::calloc(streams.size() ? streams.size() : 1, sizeof(BLURAY_STREAM_INFO_S)));
            for (size_t j = 0; j < streams.size(); ++j) {
                list[j].pid = streams[j].pid;
                list[j].coding_type = streams[j].codingType;
                list[j].format = streams[j].format;
                list[j].rate = streams[j].rate;
                // Copies one byte less than the field holds; the zeroed memory supplies the
                // terminator.
                std::strncpy(list[j].lang, streams[j].lang, sizeof list[j].lang - 1);
            }
            programmes[i].streamNum = static_cast<int32_t>(streams.size());
            programmes[i].streaminfos = list;
            // The list now belongs to the caller and is not tracked here. This callback lets a
            // test follow it, for instance by adopting it as a live block.
            if (onHandOver) {
                onHandOver(list);
            }
        }
        return fail ? -1 : 0;
    };
}

} // namespace scripted
