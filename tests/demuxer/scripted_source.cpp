// SPDX-License-Identifier: LGPL-2.1-or-later
#include "scripted_source.h"

#include <algorithm>
#include <cstring>

namespace demuxer_test {
namespace {

// Plays a byte source from memory through plain callback functions. The handle is the address of a
// ScriptedSource, so a zero handle becomes a null pointer, which reading and seeking answer with
// -1; finding, opening and closing go through the active object instead. The callbacks note each
// call in that object before they answer from its data and scripted replies, so refused calls are
// on record too. The functions at the end build numbered packets and read the numbers back, which
// lets a test tell which packets it was given.
ScriptedSource *sourceOf(QO_HANDLE handle)
{
    return reinterpret_cast<ScriptedSource *>(handle);
}

QO_S32 urlFind(const QO_CHAR *)
{
    if (ScriptedSource::active != nullptr) {
        ++ScriptedSource::active->finds;
    }
    return 0;
}

QO_S32 urlOpen(const QO_CHAR *url, QO_FORMAT_URL_OPENFLAG_E flag, QO_HANDLE *handle)
{
    ScriptedSource *source = ScriptedSource::active;
    if (source == nullptr) {
        return -1;
    }
    ++source->opens;
    source->openedUrl = url;
    source->openFlag = flag;
    // A refused open has been counted by now, and the handle is left unwritten.
    if (source->openResult != 0) {
        return source->openResult;
    }
    *handle = source->handle();
    return 0;
}

QO_S32 urlRead(QO_HANDLE handle, QO_U8 *buffer, QO_S32 size)
{
    ScriptedSource *source = sourceOf(handle);
    if (source == nullptr) {
        return -1;
    }
    ++source->reads;
    source->readSizes.push_back(size);
    // An override that returns a value replaces the read entirely: the buffer and the position
    // stay untouched. One that returns nothing lets the normal read go on.
    if (source->readOverride) {
        if (std::optional<int32_t> answer = source->readOverride(size)) {
            return *answer;
        }
    }
    // pos is what the demuxer is told, at is where the bytes really come from. The two differ
    // while dataShift is not zero.
    const int64_t at = source->pos + source->dataShift;
    int64_t left = static_cast<int64_t>(source->data.size()) - at;
    if (left <= 0 || size <= 0 || at < 0) {
        return source->endOfData;
    }
    // Near the end the read is short: with 6144 bytes left, a request for 73728 returns 6144.
    int32_t count = static_cast<int32_t>(std::min<int64_t>(left, size));
    std::memcpy(buffer, source->data.data() + at, static_cast<size_t>(count));
    source->pos += count;
    return count;
}

QO_S64 urlSeek(QO_HANDLE handle, QO_S64 offset, QO_S32 whence)
{
    ScriptedSource *source = sourceOf(handle);
    if (source == nullptr) {
        return -1;
    }
    // Recorded before it is judged, so a test can see the refused move to -92.
    source->seeks.push_back({offset, whence});
    int64_t target = 0;
    switch (whence) {
    case 0:
        target = offset;
        break;
    case 1:
        target = source->pos + offset;
        break;
    case 2:
        target = static_cast<int64_t>(source->data.size()) + offset;
        break;
    default:
        return -1;
    }
    if (target < 0) {
        return -1; // the byte source refuses negative positions and stays
    }
    // Only an absolute move can land elsewhere or change the shift. Position queries are relative
    // moves of 0 and must leave both alone.
    if (whence == 0) {
        if (source->absoluteLanding) {
            target = source->absoluteLanding(target);
        }
        source->dataShift = source->dataShiftAfterAbsoluteMove;
    }
    source->pos = target;
    return target;
}

QO_S32 urlClose(QO_HANDLE handle)
{
    ScriptedSource *source = ScriptedSource::active;
    if (source != nullptr) {
        ++source->closes;
        source->closedHandles.push_back(handle);
        // Closing a zero handle is recorded as well, so a test can see that it happened.
        return handle == 0 ? -1 : source->closeResult;
    }
    return -1;
}

QO_S32 urlReadSeek(QO_HANDLE handle, QO_S32 streamIndex, QO_S64 pts, QO_FORMAT_SEEK_FLAG_E flag)
{
    ScriptedSource *source = sourceOf(handle);
    if (source == nullptr) {
        return -1;
    }
    ++source->readSeeks;
    source->readSeekCalls.push_back({streamIndex, pts, flag});
    if (!source->timeToPosition) {
        return -1;
    }
    std::optional<int64_t> position = source->timeToPosition(pts);
    // A refused time leaves the position as it was, which a failed time seek relies on.
    if (!position) {
        return -1;
    }
    source->pos = *position;
    return 0;
}

} // namespace

ScriptedSource *ScriptedSource::active = nullptr;

ScriptedSource::ScriptedSource()
{
    active = this;
}

ScriptedSource::~ScriptedSource()
{
    // A newer source may have taken over, and it must stay registered when an older one goes.
    if (active == this) {
        active = nullptr;
    }
}

QO_FORMAT_PROTOCOL_FUN_S ScriptedSource::table() const
{
    QO_FORMAT_PROTOCOL_FUN_S table{};
    table.url_find = urlFind;
    table.url_open = urlOpen;
    table.url_read = urlRead;
    table.url_seek = urlSeek;
    table.url_close = urlClose;
    table.url_read_seek = urlReadSeek;
    table.url_invoke = nullptr;
    return table;
}

int ScriptedSource::positionQueries() const
{
    return static_cast<int>(
        std::count_if(seeks.begin(), seeks.end(), [](const SeekCall &c) { return c.offset == 0 && c.whence == 1; }));
}

int ScriptedSource::oneByteReads() const
{
    // Counts the sizes asked for, not the bytes that came back.
    return static_cast<int>(std::count(readSizes.begin(), readSizes.end(), 1));
}

int ScriptedSource::packetReads() const
{
    return static_cast<int>(std::count(readSizes.begin(), readSizes.end(), static_cast<int32_t>(kPacket)));
}

// The counterpart of positionQueries: a relative move of 0 asks for the position, and all other
// seeks, refused ones included, are moves.
std::vector<SeekCall> ScriptedSource::moves() const
{
    std::vector<SeekCall> result;
    for (const SeekCall &c : seeks) {
        if (!(c.offset == 0 && c.whence == 1)) {
            result.push_back(c);
        }
    }
    return result;
}

// Data, position, shift and scripted answers stay, so records can be cleared in the middle of a
// test.
void ScriptedSource::clearRecords()
{
    finds = opens = reads = closes = readSeeks = 0;
    seeks.clear();
    readSeekCalls.clear();
    readSizes.clear();
    closedHandles.clear();
}

std::vector<uint8_t> makePacket(const PacketShape &shape, uint32_t number)
{
    std::vector<uint8_t> packet(kPacket, 0xFF);
    packet[0] = packet[1] = packet[2] = packet[3] = 0x00;
    packet[4] = shape.sync;
    // The flags take the top three bits and the id's upper five bits the rest: id 0x1011 gives
    // 0x10 here and 0x11 in the next byte.
    packet[5] = static_cast<uint8_t>(shape.flags | ((shape.pid >> 8) & 0x1F));
    packet[6] = static_cast<uint8_t>(shape.pid & 0xFF);
    packet[7] = 0x10;
    for (int i = 0; i < 4; ++i) {
        // Seven bits of the number per byte, lowest first: 300 becomes 0xAC, 0x82, 0x80, 0x80. The
        // top bit keeps these bytes from looking like the sync byte 0x47.
        packet[8 + i] = static_cast<uint8_t>(0x80 | ((number >> (7 * i)) & 0x7F));
    }
    return packet;
}

std::vector<uint8_t> makeStream(const std::vector<PacketShape> &packets)
{
    std::vector<uint8_t> stream;
    stream.reserve(packets.size() * kPacket);
    for (size_t i = 0; i < packets.size(); ++i) {
        // A packet's number is its index, so packet n starts at byte n * 192.
        std::vector<uint8_t> packet = makePacket(packets[i], static_cast<uint32_t>(i));
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

// Copies packets in the order given. Each number must be within the stream, as nothing checks it.
std::vector<uint8_t> packetsOf(const std::vector<uint8_t> &stream, std::initializer_list<size_t> numbers)
{
    std::vector<uint8_t> bytes;
    for (size_t n : numbers) {
        bytes.insert(bytes.end(), stream.begin() + static_cast<std::ptrdiff_t>(n * kPacket),
                     stream.begin() + static_cast<std::ptrdiff_t>((n + 1) * kPacket));
    }
    return bytes;
}

int64_t packetNumber(const uint8_t *packet)
{
    int64_t number = 0;
    for (int i = 0; i < 4; ++i) {
        // A missing top bit means that no number was written here, as in zeroed bytes.
        if ((packet[8 + i] & 0x80) == 0) {
            return -1;
        }
        number |= static_cast<int64_t>(packet[8 + i] & 0x7F) << (7 * i);
    }
    return number;
}

std::vector<int64_t> packetNumbers(const uint8_t *bytes, size_t length)
{
    std::vector<int64_t> numbers;
    // A rest shorter than a packet is skipped: 500 bytes give two numbers.
    for (size_t at = 0; at + kPacket <= length; at += kPacket) {
        numbers.push_back(packetNumber(bytes + at));
    }
    return numbers;
}

} // namespace demuxer_test
