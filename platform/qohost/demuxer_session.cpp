// SPDX-License-Identifier: LGPL-2.1-or-later
#include "demuxer_session.h"

#include <utility>

#include "disc_diagnosis.h"
#include "exit_codes.h"
#include "locator.h"
#include "path_hints.h"

namespace qohost {

// Binds the life of a playback to one plug-in handle. The constructor takes the handle through
// probing, opening and reading the catalogue, and closes it by hand when a later step fails,
// because a constructor that throws runs no destructor. read() lets the plug-in fill a Frame,
// whose destructor returns the buffer through the same handle, so a Frame must be gone before its
// session is. The session refers to the plug-in's function table, so the plug-in must outlive
// both.
Frame::Frame(Frame &&other) noexcept : session_(other.session_), record_(other.record_)
{
    // Emptying the source's record leaves one owner of the buffer; otherwise both destructors
    // would hand it to fmt_free.
    other.record_ = {};
}

Frame::~Frame()
{
    if (record_.pu8Addr != nullptr) {
        session_->demuxer_.fmt_free(session_->handle_, &record_);
    }
}

std::span<const uint8_t> Frame::bytes() const
{
    if (record_.pu8Addr == nullptr) {
        return {};
    }
    // The span borrows the record's buffer and is valid only while this Frame lives.
    return {record_.pu8Addr, record_.u32Len};
}

DemuxerSession::DemuxerSession(const qo::PluginLibrary &plugin, const std::string &locator)
    : demuxer_(plugin.demuxer()), locator_(locator), info_(std::make_unique<QO_FORMAT_FILE_INFO_S>())
{
    const QO_FORMAT_PROTOCOL_FUN_S &protocol = plugin.protocol();
    const char *url = locator.c_str();
    if (protocol.url_find(url) != 0 || demuxer_.fmt_find(url, &protocol) != 0) {
        throw notBlurayLocator(locator);
    }
    if (auto parsed = parseLocator(locator)) {
        refuseFileThatIsNotADisc(parsed->path);
    }
    if (demuxer_.fmt_open(url, &protocol, &handle_) != 0) {
        handle_ = 0;
        throw Failure(ExitCode::openRefused, "the plug-in refused to open '" + locator +
                                                 "' (fmt_open failed; locators are limited to 1023 characters)");
    }
    if (demuxer_.fmt_find_stream(handle_, nullptr) != 0) {
        demuxer_.fmt_close(handle_);
        handle_ = 0;
        auto parsed = parseLocator(locator);
        throw diagnoseOpenFailure(locator, parsed.value_or(Locator{}));
    }
    if (demuxer_.fmt_getinfo(handle_, info_.get()) != 0) {
        demuxer_.fmt_close(handle_);
        handle_ = 0;
        throw Failure(ExitCode::openRefused, "the plug-in gave no stream catalogue for '" + locator + "'");
    }
}

DemuxerSession::~DemuxerSession()
{
    if (handle_ != 0) {
        demuxer_.fmt_invoke(handle_, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr);
        demuxer_.fmt_close(handle_);
    }
}

std::optional<Frame> DemuxerSession::read()
{
    // The frame exists before the call, so a buffer that fmt_read sets is also freed on the end
    // and failure paths.
    Frame frame(*this);
    QO_S32 result = demuxer_.fmt_read(handle_, &frame.record_);
    if (result == -2) {
        return std::nullopt;
    }
    if (result != 0) {
        std::string cause;
        // A bare result code names no cause, so the title's clips are checked again; the message
        // gains one only if a clip proves unreadable or short.
        if (auto locator = parseLocator(locator_)) {
            if (auto clip = unreadableClip(*locator)) {
                cause = ": " + *clip;
            }
        }
        throw Failure(ExitCode::playbackFailed, "fmt_read failed (" + std::to_string(result) + ")" + cause);
    }
    return std::optional<Frame>(std::move(frame));
}

int32_t DemuxerSession::seekTime(int32_t streamIndex, int64_t ms, QO_FORMAT_SEEK_FLAG_E flag)
{
    return demuxer_.fmt_seek_pts(handle_, streamIndex, ms, flag);
}

int64_t DemuxerSession::position()
{
    return demuxer_.fmt_seek_pos(handle_, 0, 1);
}

} // namespace qohost
