// SPDX-License-Identifier: LGPL-2.1-or-later
// A transport stream file read front to back through one fixed buffer, so
// that wrapping a film costs the same memory as wrapping a minute of it:
// 192-byte source packets, or plain 188-byte packets (which the arrival
// clock times).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkdisc {

class TsFile {
public:
    // Throws one line naming the path: the system's reason it cannot be
    // read, or that it is not whole packets of either size.
    explicit TsFile(const std::string &path);
    ~TsFile();
    TsFile(const TsFile &) = delete;
    TsFile &operator=(const TsFile &) = delete;

    const std::string &path() const { return path_; }
    unsigned packetSize() const { return packetSize_; } // 188 or 192
    uint64_t packetCount() const { return packetCount_; }

    // The next packet, packetSize() bytes with its sync byte checked (a lost
    // one throws); nullptr past the last.
    const uint8_t *next();

private:
    void fill();

    std::string path_;
    int fd_ = -1;
    unsigned packetSize_ = 0;
    uint64_t packetCount_ = 0;
    uint64_t index_ = 0; // packets handed out
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, have_ = 0; // unread bytes: buffer_[at_, have_)
};

} // namespace mkdisc
