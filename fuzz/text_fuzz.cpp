// SPDX-License-Identifier: LGPL-2.1-or-later
// The exported subtitle-text helpers within their contract: a NUL-terminated
// text in a writable buffer whose terminator stands at offset u32Len (for
// PLAYER_DEL_Brace also later), NUL-terminated markers, a non-empty start
// marker. The text never grows, the stored length stays within u32Len, and a
// refused PLAYER_DEL_Format changes nothing.
//
// Input: a mode byte (bit 0: Brace, bit 1: Brace with a later terminator),
// the lengths of the two markers, the markers, then the text.
#include <vector>

#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    uint8_t mode = in.u8();
    size_t startLength = 1 + in.u8() % 8;
    size_t endLength = in.u8() % 9;
    std::vector<uint8_t> start(startLength + 1, 0), end(endLength + 1, 0);
    in.bytes(start.data(), startLength);
    in.bytes(end.data(), endLength);
    if (start[0] == 0) {
        start[0] = '{'; // the start marker is not empty
    }

    size_t textLength = in.remaining();
    // Exactly the text and its terminator, so that any access past it shows.
    auto *text = static_cast<QO_U8 *>(std::malloc(textLength + 1));
    std::memcpy(text, in.rest(), textLength);
    text[textLength] = 0;
    std::vector<QO_U8> before(text, text + textLength + 1);

    bool brace = mode & 1;
    QO_U32 length = static_cast<QO_U32>(textLength);
    if (brace && (mode & 2) && length > 0) {
        length -= 1 + (mode >> 2) % length; // the terminator stands later
    }
    const QO_U32 kUntouched = 0xDEADBEEF;
    QO_U32 outLength = kUntouched;
    if (brace) {
        QO_FUZZ_CHECK(PLAYER_DEL_Brace(text, length, &outLength, start.data(), end.data()) == 0);
        QO_FUZZ_CHECK(outLength <= length);
    } else {
        QO_S32 r = PLAYER_DEL_Format(text, length, &outLength, start.data(), end.data());
        QO_FUZZ_CHECK(r == 0 || r == -1);
        if (r == -1) {
            QO_FUZZ_CHECK(outLength == kUntouched);
            QO_FUZZ_CHECK(std::memcmp(text, before.data(), textLength + 1) == 0);
        } else {
            QO_FUZZ_CHECK(outLength <= length);
        }
    }
    // The terminator at the end of the buffer is never moved.
    QO_FUZZ_CHECK(text[textLength] == 0);
    std::free(text);
    return 0;
}
