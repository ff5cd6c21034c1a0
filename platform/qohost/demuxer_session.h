// SPDX-License-Identifier: LGPL-2.1-or-later
// One playback driven through g_stFormat_entry in the player's calling
// order: url_find, fmt_find, fmt_open (with the descriptor's own protocol
// table), fmt_find_stream, fmt_getinfo; then reads and seeks; at the end
// fmt_invoke(PRE_CLOSE) and fmt_close.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "plugin_library.h"
#include "qo_svr_format.h"

namespace qohost {

class DemuxerSession;

// A frame that fmt_read delivered; handed back to fmt_free when it goes.
class Frame {
public:
    Frame(Frame &&other) noexcept;
    Frame &operator=(Frame &&) = delete;
    ~Frame();

    const QO_FORMAT_FRAME_S &record() const { return record_; }
    std::span<const uint8_t> bytes() const;

private:
    friend class DemuxerSession;
    explicit Frame(const DemuxerSession &session) : session_(&session) {}
    const DemuxerSession *session_;
    QO_FORMAT_FRAME_S record_{};
};

class DemuxerSession {
public:
    // Probes, opens and finds the streams. Throws Failure: notBluray when a
    // probe refuses, else the diagnosis of why the disc could not be opened.
    DemuxerSession(const qo::PluginLibrary &plugin, const std::string &locator);
    ~DemuxerSession();
    DemuxerSession(const DemuxerSession &) = delete;
    DemuxerSession &operator=(const DemuxerSession &) = delete;

    const QO_FORMAT_FILE_INFO_S &info() const { return *info_; }

    // The next frame; nullopt at the end (-2). Throws Failure on -1.
    std::optional<Frame> read();

    // fmt_seek_pts; returns its result (negative: refused).
    int32_t seekTime(int32_t streamIndex, int64_t ms, QO_FORMAT_SEEK_FLAG_E flag);
    // fmt_seek_pos(h, 0, 1): where the byte source stands.
    int64_t position();

private:
    friend class Frame;
    const QO_FORMAT_DEMUXER_FUN_S &demuxer_;
    std::string locator_;
    QO_HANDLE handle_ = 0;
    std::unique_ptr<QO_FORMAT_FILE_INFO_S> info_;
};

} // namespace qohost
