// A disc file read whole through the file-open callback libbluray hands the
// decryption libraries, as the real ones read their small files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qo_standin {

// libbluray's callback: BD_FILE_H *open(void *handle, const char *rel_path).
struct FileCallback {
    void *handle = nullptr;
    void *open = nullptr;
    bool present() const noexcept { return open != nullptr; }
};

// Owns the bytes (malloc'd); empty when the file is missing, cannot be read
// whole, or does not fit in memory.
class CallbackFile {
public:
    CallbackFile(const FileCallback &callback, const char *relPath) noexcept;
    ~CallbackFile();
    CallbackFile(const CallbackFile &) = delete;
    CallbackFile &operator=(const CallbackFile &) = delete;

    bool opened() const noexcept { return opened_; } // the callback gave a handle
    bool read() const noexcept { return bytes_ != nullptr; }
    const uint8_t *bytes() const noexcept { return bytes_; }
    size_t size() const noexcept { return size_; }
    long long fileSize() const noexcept { return fileSize_; } // as the handle's seek reported; -1 unknown

private:
    bool opened_ = false;
    uint8_t *bytes_ = nullptr;
    size_t size_ = 0;
    long long fileSize_ = -1;
};

} // namespace qo_standin
