// One line per call the stand-ins receive, appended to the file named by
// QO_DECRYPT_LOG (nothing when it is unset): the call's name, then
// "name=value" fields, tab-separated so that paths may hold spaces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qo_standin {

inline constexpr const char *kLogVariable = "QO_DECRYPT_LOG";

class LogLine {
public:
    explicit LogLine(const char *call) noexcept;
    ~LogLine(); // writes the line with one write(), so processes may share the file
    LogLine(const LogLine &) = delete;
    LogLine &operator=(const LogLine &) = delete;

    LogLine &text(const char *name, const char *value) noexcept; // NULL is written as NULL
    LogLine &number(const char *name, long long value) noexcept;
    LogLine &flag(const char *name, bool value) noexcept; // yes or no
    LogLine &hex(const char *name, const uint8_t *bytes, size_t size) noexcept;

private:
    void append(const char *bytes, size_t size) noexcept;

    char line_[4096];
    size_t used_ = 0;
};

} // namespace qo_standin
