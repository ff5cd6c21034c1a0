// SPDX-License-Identifier: LGPL-2.1-or-later
// The locator parse on any text, directly and on both opening roads (the
// byte source's open and the demuxer's open and find-stream) with no disc
// behind the path: the path fits its record, nothing leaks, nothing is
// written out of bounds.
#include <string>

#include "bd_double.h"
#include "fuzz_alloc.h"
#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The locator is a C string: the input up to its first NUL.
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    // Exactly the string's bytes on the heap, so that a read past its end shows.
    char *locator = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(locator, text.c_str(), text.size() + 1);

    auto *record = static_cast<BLURAY_INFO_S *>(std::calloc(1, sizeof(BLURAY_INFO_S)));
    int parsed = blurayParsefilename(record, locator);
    QO_FUZZ_CHECK(parsed == 0 || parsed == -1);
    QO_FUZZ_CHECK(std::memchr(record->url, '\0', sizeof record->url) != nullptr);
    if (parsed == 0) {
        QO_FUZZ_CHECK(text.rfind("bluray:", 0) == 0);
        QO_FUZZ_CHECK(text.compare(7, std::strlen(record->url), record->url) == 0);
    }
    std::free(record);

    bd_double::reset(); // every disc is missing
    QO_HANDLE url = 0;
    QO_FUZZ_CHECK(fuzz::protocol().url_open(locator, QO_FORMAT_URL_OPEN_RDONLY, &url) == -1);
    QO_FUZZ_CHECK(url == 0);

    QO_HANDLE h = 0;
    if (fuzz::demuxer().fmt_open(locator, &fuzz::protocol(), &h) == 0) {
        QO_FUZZ_CHECK(text.size() < 1024);
        QO_FUZZ_CHECK(fuzz::demuxer().fmt_find_stream(h, nullptr) == -1);
        QO_FUZZ_CHECK(fuzz::demuxer().fmt_close(h) == 0);
    } else {
        QO_FUZZ_CHECK(text.size() >= 1024);
    }
    std::free(locator);
    QO_FUZZ_CHECK(fuzz::largeBlocksInUse() == 0); // the kept blocks are LeakSanitizer's blind spot
    return 0;
}
