// SPDX-License-Identifier: LGPL-2.1-or-later
// A clip read ahead in large requests, libbluray's unit reads answered from
// the buffer. A read error must not widen: where a large request comes back
// short or fails, only the bytes it did give are kept, and a read that
// reaches beyond them goes to the file below as it was asked, so the unit
// that fails there fails exactly as it would unbuffered, and the reads past
// it start large again.
#include "filelayer/read_ahead.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "filelayer/handles.h"
#include "svr_common.h"

namespace {

struct ReadAheadFile {
    BD_FILE_H handle;
    BD_FILE_H *below;
    uint8_t *buffer;     // GUARD_READ_AHEAD_BYTES, allocated at the first read
    bool bufferRefused;  // its allocation failed: every read goes below as asked
    int64_t bufferStart; // file position of buffer[0]
    int64_t held;        // bytes the buffer holds from there
    int64_t position;    // where the next read starts, as libbluray sees it
    int64_t belowAt;     // where the file below stands; -1 unknown
};

ReadAheadFile *readAheadOf(BD_FILE_H *file)
{
    return static_cast<ReadAheadFile *>(file->internal);
}

// Puts the file below at position; false when it cannot go there.
bool belowTo(ReadAheadFile *r, int64_t position)
{
    if (r->belowAt == position) {
        return true;
    }
    int64_t at = r->below->seek(r->below, position, SEEK_SET);
    r->belowAt = at == position ? at : -1;
    return at == position;
}

// A read the buffer does not take part in: asked of the file below as it
// stands, from the reader's position.
int64_t readBelow(ReadAheadFile *r, uint8_t *buf, int64_t size)
{
    if (!belowTo(r, r->position)) {
        return -1;
    }
    int64_t got = r->below->read(r->below, buf, size);
    if (got > 0) {
        r->position += got;
        r->belowAt = r->position;
    } else {
        r->belowAt = -1; // a failed read may have moved it
    }
    return got;
}

bool bufferHolds(const ReadAheadFile *r, int64_t size)
{
    return r->position >= r->bufferStart && r->position - r->bufferStart + size <= r->held;
}

// One large request from the reader's position; the buffer then holds what
// it gave, nothing when it failed.
void fillBuffer(ReadAheadFile *r)
{
    r->held = 0;
    r->bufferStart = r->position;
    if (!belowTo(r, r->position)) {
        return;
    }
    int64_t got = r->below->read(r->below, r->buffer, GUARD_READ_AHEAD_BYTES);
    if (got > 0) {
        r->held = got;
        r->belowAt = r->position + got;
    } else {
        r->belowAt = -1;
    }
}

bool haveBuffer(ReadAheadFile *r)
{
    if (r->buffer == NULL && !r->bufferRefused) {
        r->buffer = static_cast<uint8_t *>(PLAYER_MALLOCZ(GUARD_READ_AHEAD_BYTES));
        r->bufferRefused = r->buffer == NULL;
    }
    return r->buffer != NULL;
}

int64_t readAheadRead(BD_FILE_H *file, uint8_t *buf, int64_t size)
{
    ReadAheadFile *r = readAheadOf(file);
    if (size <= 0 || size > GUARD_READ_AHEAD_BYTES / 2 || !haveBuffer(r)) {
        return readBelow(r, buf, size);
    }
    if (!bufferHolds(r, size)) {
        fillBuffer(r);
        if (!bufferHolds(r, size)) {
            // The end of the file or a failing unit: as the file below answers it.
            return readBelow(r, buf, size);
        }
    }
    memcpy(buf, r->buffer + (r->position - r->bufferStart), (size_t)size);
    r->position += size;
    return size;
}

int64_t readAheadSeek(BD_FILE_H *file, int64_t offset, int32_t origin)
{
    ReadAheadFile *r = readAheadOf(file);
    // The file below stands elsewhere than the reader: a move from the
    // current position is made from the reader's.
    int64_t at = origin == SEEK_CUR ? r->below->seek(r->below, r->position + offset, SEEK_SET)
                                    : r->below->seek(r->below, offset, origin);
    if (at >= 0) {
        r->position = at;
        r->belowAt = at;
    } else {
        r->belowAt = -1;
    }
    return at;
}

int64_t readAheadTell(BD_FILE_H *file)
{
    return readAheadOf(file)->position;
}

int readAheadEof(BD_FILE_H *file)
{
    ReadAheadFile *r = readAheadOf(file);
    return belowTo(r, r->position) ? r->below->eof(r->below) : 0;
}

void readAheadClose(BD_FILE_H *file)
{
    ReadAheadFile *r = readAheadOf(file);
    r->below->close(r->below);
    free(r->buffer);
    free(r);
}

constexpr GUARD_FILE_OPERATIONS_S kReadAhead = {readAheadClose, readAheadSeek, readAheadTell, readAheadEof,
                                                readAheadRead};

} // namespace

BD_FILE_H *guardReadAhead(BD_FILE_H *file)
{
    int64_t at = file->tell(file);
    ReadAheadFile *r = at < 0 ? NULL : static_cast<ReadAheadFile *>(PLAYER_MALLOCZ(sizeof(ReadAheadFile)));
    if (r == NULL) {
        return file;
    }
    r->below = file;
    r->position = at;
    r->belowAt = at;
    guardSetUpFile(&r->handle, r, &kReadAhead);
    return &r->handle;
}
