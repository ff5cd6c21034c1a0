// SPDX-License-Identifier: LGPL-2.1-or-later
// What the fuzz targets share: the plug-in's descriptor (compiled in), a
// byte reader over the fuzz input, and a trap for broken invariants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "svr_bluraydec.h"

namespace fuzz {

// A broken invariant is a finding: abort so that libFuzzer keeps the input.
#define QO_FUZZ_CHECK(cond)                                                                   \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

// Takes fixed-size values off the front of the input; zeros once it is used up.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16() | (static_cast<uint32_t>(u16()) << 16)); }
    // Copies up to n bytes, zero-filling the rest.
    void bytes(void *out, size_t n)
    {
        size_t take = remaining() < n ? remaining() : n;
        std::memcpy(out, data_ + pos_, take);
        std::memset(static_cast<uint8_t *>(out) + take, 0, n - take);
        pos_ += take;
    }
    const uint8_t *rest() const { return data_ + pos_; }
    size_t remaining() const { return size_ - pos_; }
    void skip(size_t n) { pos_ += n < remaining() ? n : remaining(); }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

inline const QO_FORMAT_DEMUXER_FUN_S &demuxer()
{
    return g_stFormat_entry.stDemuxerFun;
}
inline const QO_FORMAT_PROTOCOL_FUN_S &protocol()
{
    return g_stFormat_entry.stProtocolFun;
}

// Reads one frame and checks what any delivered frame must satisfy.
inline QO_S32 readChecked(QO_HANDLE h, QO_U32 capacity, QO_FORMAT_FRAME_S *frame)
{
    std::memset(frame, 0, sizeof *frame);
    QO_S32 r = demuxer().fmt_read(h, frame);
    QO_FUZZ_CHECK(r == 0 || r == -1 || r == -2);
    if (r == 0) {
        QO_FUZZ_CHECK(frame->pu8Addr != nullptr);
        QO_FUZZ_CHECK(frame->u32Len <= capacity);
    } else {
        QO_FUZZ_CHECK(frame->pu8Addr == nullptr);
    }
    return r;
}

} // namespace fuzz
