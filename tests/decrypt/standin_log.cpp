/*
 * Builds one log line in a fixed buffer and appends it to the log when the object goes away. The
 * constructor puts in the call's name; number(), flag() and hex() turn their value into text for
 * text(), which adds tab, name and value. append() cuts what does not fit.
 */
#include "standin_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace qo_standin {

LogLine::LogLine(const char *call) noexcept
{
    append(call, std::strlen(call));
}

LogLine::~LogLine()
{
    const char *file = std::getenv(kLogVariable);
    if (file == nullptr || *file == '\0') {
        return;
    }
    // A full buffer gives up its last byte to the newline, so even a cut line stays apart from the
    // next one.
    if (used_ == sizeof line_) {
        --used_;
    }
    line_[used_++] = '\n';
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t ignored = write(fd, line_, used_);
        (void)ignored;
        close(fd);
    }
}

void LogLine::append(const char *bytes, size_t size) noexcept
{
    const size_t room = sizeof line_ - used_;
    const size_t taken = size < room ? size : room;
    std::memcpy(line_ + used_, bytes, taken);
    used_ += taken;
}

LogLine &LogLine::text(const char *name, const char *value) noexcept
{
    append("\t", 1);
    append(name, std::strlen(name));
    append("=", 1);
    const char *shown = value != nullptr ? value : "NULL";
    append(shown, std::strlen(shown));
    return *this;
}

LogLine &LogLine::number(const char *name, long long value) noexcept
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", value);
    return text(name, digits);
}

LogLine &LogLine::flag(const char *name, bool value) noexcept
{
    return text(name, value ? "yes" : "no");
}

LogLine &LogLine::hex(const char *name, const uint8_t *bytes, size_t size) noexcept
{
    if (bytes == nullptr) {
        return text(name, nullptr);
    }
    // Holds 64 bytes at two digits each plus the terminator; a 16-byte key becomes 32 digits, and
    // bytes past the 64th are left out.
    char digits[2 * 64 + 1] = {};
    for (size_t i = 0; i < size && i < 64; ++i) {
        std::snprintf(digits + 2 * i, 3, "%02x", bytes[i]);
    }
    return text(name, digits);
}

} // namespace qo_standin
