// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading the byte source through the loaded plug-in's protocol table, and a
// look at its handle record, shared by the scripted-disc and real-disc tests.
#pragma once

#include <cstdint>
#include <vector>

#include "bdmv_units.h"
#include "loaded_plugin.h"
#include "svr_bluray.h"

namespace bytesource {

inline constexpr int kChunk = 0x12000; // the demuxer's raw read
inline constexpr int64_t kPacket = bdmv::kSourcePacketSize;
inline constexpr int64_t kUnit = bdmv::kAlignedUnitSize;

inline const QO_FORMAT_PROTOCOL_FUN_S &proto()
{
    return qo_test::protocol();
}

// The handle record: the cache and reader as the plug-in keeps them.
inline const SVR_URL_BLURAY_MEMBER_S &member(QO_HANDLE h)
{
    return *reinterpret_cast<const SVR_URL_BLURAY_MEMBER_S *>(h);
}
inline int64_t ahead(QO_HANDLE h)
{
    return member(h).pu8BuffEnd - member(h).pu8Buff;
}
inline int64_t behind(QO_HANDLE h)
{
    return member(h).pu8Buff - member(h).au8Buff;
}
inline int64_t position(QO_HANDLE h)
{
    return proto().url_seek(h, 0, 1);
}

// url_read of n bytes; the vector holds what came (empty for -1).
inline std::vector<uint8_t> read(QO_HANDLE h, int n, int *result = nullptr)
{
    std::vector<uint8_t> buf(static_cast<size_t>(n > 0 ? n : 0));
    int got = proto().url_read(h, buf.data(), n);
    if (result != nullptr) {
        *result = got;
    }
    buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return buf;
}

// Reads to the end in chunks of n; returns every byte.
inline std::vector<uint8_t> readToEnd(QO_HANDLE h, int n = kChunk)
{
    std::vector<uint8_t> all;
    for (;;) {
        int got = 0;
        auto part = read(h, n, &got);
        if (got <= 0) {
            break;
        }
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace bytesource
