// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ts_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "clip_content.h"
#include "sync_free.h"

namespace mkdisc {
namespace {

// A whole number of both packet sizes, about 1 MiB.
constexpr size_t kBufferBytes = 188 * 192 / 4 * 116;

std::runtime_error unreadable(const std::string &path, int error)
{
    return std::runtime_error("cannot read " + path + ": " + std::strerror(error));
}

// Whole packets of `size` bytes in the first bytes read, each with its sync
// byte at `offset`.
bool syncedEvery(const uint8_t *bytes, size_t count, size_t size, size_t offset)
{
    // Too little data proves nothing, so an empty file or one shorter than a packet fails here.
    if (count < size) {
        return false;
    }
    for (size_t at = offset; at + size - offset <= count; at += size) {
        if (bytes[at] != kSyncByte) {
            return false;
        }
    }
    return true;
}

} // namespace

// Opens the file, works out the packet size and leaves the first buffer loaded for next(). A
// constructor that throws never gets its destructor run, so each failure after open() closes the
// descriptor itself.
TsFile::TsFile(const std::string &path) : path_(path), buffer_(kBufferBytes)
{
    // O_NONBLOCK keeps open() from waiting for a writer on a FIFO, which the S_ISREG test below
    // then refuses.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        throw unreadable(path, errno);
    }
    struct stat about {};
    if (fstat(fd_, &about) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        close(fd_);
        throw unreadable(path, error);
    }
    if (S_ISDIR(about.st_mode)) {
        close(fd_);
        throw unreadable(path, EISDIR);
    }
    if (!S_ISREG(about.st_mode)) {
        close(fd_);
        throw std::runtime_error("cannot read " + path + ": not a regular file (mkdisc reads its input twice)");
    }
    fcntl(fd_, F_SETFL, O_RDONLY); // blocking reads again, as for any file
    const uint64_t size = uint64_t(about.st_size);
    try {
        fill();
    } catch (...) {
        close(fd_);
        throw;
    }
    // Size alone can fit both: 9024 bytes are 48 packets of 188 or 47 of 192. Sync bytes every 188
    // bytes through the buffered part decide, and 192 is tried only after that fails.
    if (size % kTsSize == 0 && syncedEvery(buffer_.data(), have_, kTsSize, 0)) {
        packetSize_ = kTsSize;
    } else if (size != 0 && size % kPacketSize == 0) {
        packetSize_ = kPacketSize; // a lost sync byte is named as the packet is read
    } else {
        close(fd_);
        throw std::runtime_error(path + ": not a transport stream of 188-byte packets or 192-byte source packets");
    }
    packetCount_ = size / packetSize_;
}

TsFile::~TsFile()
{
    close(fd_);
}

// Moves the unread tail to the front, then reads until the buffer is full or the file ends. A
// pointer next() returned earlier is no longer valid afterwards.
void TsFile::fill()
{
    std::memmove(buffer_.data(), buffer_.data() + at_, have_ - at_);
    have_ -= at_;
    at_ = 0;
    while (have_ < buffer_.size()) {
        const ssize_t got = read(fd_, buffer_.data() + have_, buffer_.size() - have_);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw unreadable(path_, errno);
        }
        // End of file is no error here; next() judges whether a packet is missing.
        if (got == 0) {
            break;
        }
        have_ += size_t(got);
    }
}

const uint8_t *TsFile::next()
{
    if (index_ == packetCount_) {
        return nullptr;
    }
    if (have_ - at_ < packetSize_) {
        fill();
        if (have_ - at_ < packetSize_) {
            throw std::runtime_error(path_ + ": shorter than when it was opened");
        }
    }
    const uint8_t *packet = buffer_.data() + at_;
    // 0 for plain packets, 4 for source packets, whose arrival header comes first.
    const unsigned syncAt = packetSize_ - kTsSize;
    if (packet[syncAt] != kSyncByte) {
        throw std::runtime_error(path_ + ": lost sync at byte " + std::to_string(index_ * packetSize_ + syncAt));
    }
    at_ += packetSize_;
    ++index_;
    return packet;
}

} // namespace mkdisc
