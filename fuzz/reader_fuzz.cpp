// SPDX-License-Identifier: LGPL-2.1-or-later
// The packet reader over a byte source made of the fuzz input: the demuxer
// opens through this target's own protocol table (the doubles stand in for
// the disc that find-stream opens for the catalogue), seeks by time on a
// fuzzed stream index, gathers the seek frame and reads on to the end.
// Every raw chunk must be the source's bytes at its position; a seek frame
// holds whole packets and starts on a frame head of the sought PID; reads
// end, and nothing is written past a frame's buffer.
//
// Input: stream index (2 bytes), control byte, landing offset of the time
// seek (4 bytes), then the title's bytes.
#include <vector>

#include "bd_double.h"
#include "bdmv_units.h"
#include "fuzz_alloc.h"
#include "fuzz_host.h"
#include "scripted_disc.h"

namespace {

struct Source {
    const uint8_t *data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
    int64_t landing = 0;
    bool timeSeekFails = false;
    bool readsFailWithMinusOne = false;
};
Source source;
int opens;

QO_S32 sourceFind(const QO_CHAR *)
{
    return 0;
}

QO_S32 sourceOpen(const QO_CHAR *, QO_FORMAT_URL_OPENFLAG_E, QO_HANDLE *handle)
{
    ++opens;
    source.position = 0;
    *handle = reinterpret_cast<QO_HANDLE>(&source);
    return 0;
}

Source *sourceOf(QO_HANDLE h)
{
    QO_FUZZ_CHECK(h == reinterpret_cast<QO_HANDLE>(&source));
    return &source;
}

QO_S32 sourceRead(QO_HANDLE h, QO_U8 *buffer, QO_S32 size)
{
    Source *s = sourceOf(h);
    QO_FUZZ_CHECK(buffer != nullptr && size >= 0);
    int64_t left = s->size - s->position;
    int64_t n = left < size ? left : size;
    if (n <= 0) {
        return s->readsFailWithMinusOne ? -1 : 0;
    }
    std::memcpy(buffer, s->data + s->position, static_cast<size_t>(n));
    s->position += n;
    return static_cast<QO_S32>(n);
}

QO_S64 sourceSeek(QO_HANDLE h, QO_S64 offset, QO_S32 whence)
{
    Source *s = sourceOf(h);
    int64_t base = whence == 0 ? 0 : whence == 1 ? s->position : whence == 2 ? s->size : -1;
    if (base < 0 || __builtin_add_overflow(base, offset, &base) || base < 0 || base > s->size) {
        return -1;
    }
    s->position = base;
    return base;
}

QO_S32 sourceClose(QO_HANDLE h)
{
    sourceOf(h);
    --opens;
    return 0;
}

QO_S32 sourceReadSeek(QO_HANDLE h, QO_S32, QO_S64, QO_FORMAT_SEEK_FLAG_E)
{
    Source *s = sourceOf(h);
    if (s->timeSeekFails) {
        return -1;
    }
    s->position = s->landing;
    return 0;
}

// The disc the catalogue reads, described once and short: the catalogue is
// not this target's subject (catalogue_fuzz's), only the way to an open
// demuxer, and nothing on this road reads the title's bytes or time map.
const scripted::Title &catalogueTitle()
{
    static const scripted::Title title = scripted::featureTitle(64 * scripted::kPacketSize);
    return title;
}

const QO_FORMAT_PROTOCOL_FUN_S kTable = {sourceFind,  sourceOpen,     sourceRead, sourceSeek,
                                         sourceClose, sourceReadSeek, nullptr};

void checkSeekFrame(const QO_FORMAT_FRAME_S &frame, QO_S32 pid)
{
    QO_FUZZ_CHECK(frame.eType == QO_FORMAT_DATA_VID);
    // Whole packets, save a short last one where the source ends.
    QO_FUZZ_CHECK(frame.u32Len % bdmv::kSourcePacketSize == 0 || source.position == source.size);
    if (frame.u32Len == 0) {
        QO_FUZZ_CHECK(frame.s32StreamIndex == -1);
        return;
    }
    const QO_U8 *first = frame.pu8Addr;
    QO_U32 firstPid = ((first[5] & 0x1Fu) << 8) | first[6];
    QO_FUZZ_CHECK(static_cast<QO_S32>(firstPid) == pid);
    QO_FUZZ_CHECK((first[5] & 0xE0) != 0);
    QO_FUZZ_CHECK(first[4] == 0x47);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bd_double::reset();
    scripted::ScriptedDisc catalogueDisc{catalogueTitle()};
    catalogueDisc.install();

    fuzz::Input in(data, size);
    uint16_t rawIndex = in.u16();
    uint8_t control = in.u8();
    uint32_t landing = in.u32();
    // Mostly a PID; now and then an index that no packet can carry.
    QO_S32 streamIndex = (control & 0x80) ? static_cast<int16_t>(rawIndex) : rawIndex & 0x1FFF;
    source = Source{};
    source.data = in.rest();
    source.size = static_cast<int64_t>(in.remaining());
    source.landing = source.size ? landing % (source.size + 1) : 0;
    source.timeSeekFails = control & 1;
    source.readsFailWithMinusOne = control & 2;
    auto flag = static_cast<QO_FORMAT_SEEK_FLAG_E>((control >> 2) & 3);

    const auto &d = fuzz::demuxer();
    QO_HANDLE h = 0;
    QO_FUZZ_CHECK(d.fmt_open("bluray:/fuzz/reader?playlist=1", &kTable, &h) == 0);
    QO_FUZZ_CHECK(d.fmt_find_stream(h, nullptr) == 0);

    QO_FORMAT_FRAME_S frame;
    QO_S32 seek = d.fmt_seek_pts(h, streamIndex, (control >> 4) * 1000, flag);
    QO_FUZZ_CHECK(seek == 0 || seek == -1);
    // A seek frame stays armed until one is delivered; a gathering that
    // fails costs at least the resynchronisation window or the rest of the
    // data, so the reads are bounded by the source's size.
    bool armed = seek == 0;
    int64_t bound = source.size / 0x12000 + source.size / 0x10000 + 4;
    bool ended = false;
    for (int64_t i = 0; i <= bound && !ended; ++i) {
        int64_t at = source.position;
        QO_S32 r = fuzz::readChecked(h, armed ? 0x100000 : 0x12000, &frame);
        if (r == -2) {
            // At the end every read answers -2; otherwise only a failed
            // gathering does, and the next read tries again.
            ended = !armed || source.position == source.size;
            continue;
        }
        QO_FUZZ_CHECK(r == 0);
        if (armed) {
            checkSeekFrame(frame, streamIndex);
            armed = false;
        } else {
            // Raw play: each chunk is the source's bytes at its position.
            QO_FUZZ_CHECK(frame.eType == QO_FORMAT_DATA_RAW);
            QO_FUZZ_CHECK(std::memcmp(frame.pu8Addr, source.data + at, frame.u32Len) == 0);
        }
        d.fmt_free(h, &frame);
    }
    QO_FUZZ_CHECK(ended);
    QO_FUZZ_CHECK(d.fmt_close(h) == 0);
    QO_FUZZ_CHECK(opens == 0);
    QO_FUZZ_CHECK(fuzz::largeBlocksInUse() == 0);
    QO_FUZZ_CHECK(catalogueDisc.ledger().discsOpen() == 0 && catalogueDisc.ledger().problems().empty());
    return 0;
}
