// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bdmv_units.h"
#include "session.h"

#include <libbluray/bluray.h>

#include "loaded_plugin.h"

namespace guard_test {

// The plug-in is driven as a host would drive it, step by step. The read loop is bounded by the
// title size the plug-in reports, so one that does not signal its end leaves ended false instead
// of hanging the caller. Neither seek's answer reaches the Session, and the frame read after the
// time seek is freed without being added to played.
Session playThroughPlugin(const std::string &locator, bool keepBytes)
{
    const auto &d = qo_test::demuxer();
    Session s;
    QO_HANDLE h = 0;
    if (d.fmt_open(locator.c_str(), qo_test::hostProtocol(), &h) != 0) {
        s.problem = "fmt_open failed";
        return s;
    }
    s.findStream = d.fmt_find_stream(h, nullptr);
    QO_FORMAT_FILE_INFO_S info{};
    d.fmt_getinfo(h, &info);
    s.titleSize = info.s64FileSize;
    if (s.findStream == 0) {
        // A title of 737280 bytes gives 10 + 64 = 74, and i <= bound then allows 75 reads.
        const long long bound = info.s64FileSize / 0x12000 + 64;
        for (long long i = 0; i <= bound && !s.ended; ++i) {
            QO_FORMAT_FRAME_S frame{};
            QO_S32 r = d.fmt_read(h, &frame);
            if (r == 0) {
                if (keepBytes) {
                    // The bytes are copied before fmt_free, as the frame belongs to the plug-in.
                    s.played.insert(s.played.end(), frame.pu8Addr, frame.pu8Addr + frame.u32Len);
                }
                d.fmt_free(h, &frame);
            } else if (r == -2) {
                s.ended = true;
            } else {
                s.problem = "a read answered " + std::to_string(r);
                break;
            }
        }
        QO_S32 video = info.astProgramInfo[0].stVidStream.s32StreamIndex;
        if (d.fmt_seek_pts(h, video, info.s64Duration / 2, QO_FORMAT_AVSEEK_FLAG_NORMAL) == 0) {
            QO_FORMAT_FRAME_S frame{};
            if (d.fmt_read(h, &frame) == 0) {
                d.fmt_free(h, &frame);
            }
        }
        QO_S64 middle = info.s64FileSize / 2;
        // Subtracting the remainder moves the target down to the start of a source packet.
        d.fmt_seek_pos(h, middle - middle % bdmv::kSourcePacketSize, 0);
    }
    // Close runs even after a failed find-stream, and its failure replaces an earlier problem.
    if (d.fmt_close(h) != 0) {
        s.problem = "fmt_close failed";
    }
    return s;
}

std::vector<unsigned char> playWithLibbluray(const std::string &path, unsigned playlist)
{
    std::vector<unsigned char> bytes;
    BLURAY *bd = bd_open(path.c_str(), nullptr);
    if (bd == nullptr) {
        return bytes;
    }
    // A playlist that cannot be selected gives the same empty result as a disc that does not open.
    if (bd_select_playlist(bd, playlist) > 0) {
        unsigned char buffer[bdmv::kAlignedUnitSize * 10];
        // libbluray answers 0 once per broken unit and goes on behind it.
        for (int empty = 0; empty < 256;) {
            int n = bd_read(bd, buffer, sizeof buffer);
            if (n < 0) {
                break;
            }
            // Counts zero answers in a row: data resets it, and 256 without any end the loop.
            empty = n == 0 ? empty + 1 : 0;
            bytes.insert(bytes.end(), buffer, buffer + n);
            if (bd_tell(bd) >= bd_get_title_size(bd)) {
                break;
            }
        }
    }
    bd_close(bd);
    return bytes;
}

} // namespace guard_test
