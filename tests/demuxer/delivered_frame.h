// SPDX-License-Identifier: LGPL-2.1-or-later
// One frame as the demuxer delivered it, for the scripted and the real-disc
// tests alike: the read's result, the record, a copy of its bytes; the frame
// itself already handed back to fmt_free.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "loaded_plugin.h"

struct Delivered {
    int result = 0;
    QO_FORMAT_FRAME_S frame{};
    std::vector<uint8_t> bytes;
};

// fmt_read into a record that starts as start, then fmt_free of a copy.
inline Delivered readAndFree(QO_HANDLE handle, const QO_FORMAT_FRAME_S &start = {})
{
    Delivered d;
    d.frame = start;
    d.result = qo_test::demuxer().fmt_read(handle, &d.frame);
    if (d.result == 0 && d.frame.pu8Addr != nullptr) {
        d.bytes.assign(d.frame.pu8Addr, d.frame.pu8Addr + d.frame.u32Len);
    }
    if (d.result == 0) {
        QO_FORMAT_FRAME_S copy = d.frame;
        EXPECT_EQ(qo_test::demuxer().fmt_free(handle, &copy), 0);
    }
    return d;
}
