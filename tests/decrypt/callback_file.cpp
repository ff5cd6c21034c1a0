/*
 * Loads a whole file into memory through the open callback while the object is constructed, closes
 * the handle again at once, and keeps the bytes until destruction; any failure leaves bytes_ null.
 */
#include "callback_file.h"

#include <cstdio>
#include <cstdlib>

#include <libbluray/filesystem.h>

namespace qo_standin {

CallbackFile::CallbackFile(const FileCallback &callback, const char *relPath) noexcept
{
    if (!callback.present()) {
        return;
    }
    auto open = reinterpret_cast<BD_FILE_H *(*)(void *, const char *)>(callback.open);
    BD_FILE_H *file = open(callback.handle, relPath);
    if (file == nullptr) {
        return;
    }
    opened_ = true;
    // The size from a seek to the end, then the whole file in one buffer.
    const int64_t end = file->seek(file, 0, SEEK_END);
    // Stored before the read is tried, so the reported size survives a failed read.
    fileSize_ = end;
    if (end >= 0 && static_cast<uint64_t>(end) < SIZE_MAX && file->seek(file, 0, SEEK_SET) == 0) {
        // malloc(0) may return null, which would look like a failed read; one byte lets an empty
        // file count as read with size 0.
        auto *buffer = static_cast<uint8_t *>(std::malloc(end > 0 ? static_cast<size_t>(end) : 1));
        if (buffer != nullptr && (end == 0 || file->read(file, buffer, end) == end)) {
            bytes_ = buffer;
            size_ = static_cast<size_t>(end);
        } else {
            std::free(buffer);
        }
    }
    file->close(file);
}

CallbackFile::~CallbackFile()
{
    std::free(bytes_);
}

} // namespace qo_standin
