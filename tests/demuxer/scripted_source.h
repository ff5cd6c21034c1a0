// SPDX-License-Identifier: LGPL-2.1-or-later
// A byte source of the test's own, handed to the demuxer's open as its
// protocol table: an in-memory title of 192-byte packets with every call
// counted and the answers the tests need scripted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bdmv_units.h"
#include "qo_svr_format.h"

namespace demuxer_test {

constexpr size_t kPacket = bdmv::kSourcePacketSize;

struct SeekCall {
    int64_t offset;
    int32_t whence;
};

struct ReadSeekCall {
    int32_t streamIndex;
    int64_t pts;
    QO_FORMAT_SEEK_FLAG_E flag;
};

class ScriptedSource {
public:
    ScriptedSource();
    ~ScriptedSource();

    // The table the demuxer gets; url_open hands out this source.
    QO_FORMAT_PROTOCOL_FUN_S table() const;
    QO_HANDLE handle() const { return reinterpret_cast<QO_HANDLE>(this); }

    // The title.
    std::vector<uint8_t> data;
    int64_t pos = 0;

    // Scripting.
    int32_t openResult = 0;
    int32_t closeResult = 0;
    int32_t endOfData = -1; // what url_read answers with nothing left
    // When set, answers url_read instead of the data (nullopt: read normally).
    std::function<std::optional<int32_t>(int32_t size)> readOverride;
    // Where an absolute move lands (the disc library goes to an entry point
    // at or before the target); identity when unset.
    std::function<int64_t(int64_t target)> absoluteLanding;
    // The byte at position p is data[p + dataShift]: a byte source whose
    // numbering is off. An absolute move sets the shift to the second value.
    int64_t dataShift = 0;
    int64_t dataShiftAfterAbsoluteMove = 0;
    // Time seek: the position for a target in milliseconds, or nullopt to fail.
    std::function<std::optional<int64_t>(int64_t ms)> timeToPosition;

    // Records.
    int finds = 0, opens = 0, reads = 0, closes = 0, readSeeks = 0;
    std::string openedUrl;
    QO_FORMAT_URL_OPENFLAG_E openFlag = QO_FORMAT_URL_OPEN_BUTT;
    std::vector<SeekCall> seeks;
    std::vector<ReadSeekCall> readSeekCalls;
    std::vector<int32_t> readSizes;
    std::vector<QO_HANDLE> closedHandles;

    int positionQueries() const;
    int oneByteReads() const;
    int packetReads() const;
    // Moves other than the position query, in call order.
    std::vector<SeekCall> moves() const;
    void clearRecords();

    // The source url_open hands out; one at a time.
    static ScriptedSource *active;
};

// Packets of a synthetic title. Each packet carries its number in its payload
// (bytes never 0x47) so that tests can tell packets apart.
struct PacketShape {
    uint16_t pid;
    uint8_t flags = 0; // bits 7..5 of byte 5: error, unit start, priority
    uint8_t sync = 0x47;
};

std::vector<uint8_t> makePacket(const PacketShape &shape, uint32_t number);
std::vector<uint8_t> makeStream(const std::vector<PacketShape> &packets);
// The bytes of packets [first, last] of a stream, in order.
std::vector<uint8_t> packetsOf(const std::vector<uint8_t> &stream, std::initializer_list<size_t> numbers);
// The number a packet carries, or -1 when the bytes are no packet of ours.
int64_t packetNumber(const uint8_t *packet);
std::vector<int64_t> packetNumbers(const uint8_t *bytes, size_t length);

constexpr uint8_t kUnitStart = 0x40;
constexpr uint8_t kPriority = 0x20;
constexpr uint8_t kError = 0x80;

} // namespace demuxer_test
