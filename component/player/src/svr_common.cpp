// Diagnostics, zeroing allocation and the exported text and timing helpers.
#include "svr_common.h"

#include "qo_layout_check.h" // the host records' layout, checked where the library is built

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

namespace {

// Provides switchable diagnostics, zero-filled allocation, in-place removal of marked text, a
// decode-rate estimate and a millisecond clock. Both printing functions obey one process-wide
// switch, off at the start and set by PLAYER_DBG_Enable. Both text functions shorten the caller's
// buffer through cutOut and hand back the new length.
constexpr const char kModuleName[] = "svr_common";

// Stored as the raw word the host passed: any non-zero value enables the
// failure report, only exactly QO_TRUE the free-format line.
QO_U32 s_bDbg_enable = QO_FALSE;

constexpr QO_U32 kLineBufferSize = 2048;
constexpr QO_U32 kDecodeBudget = 1920u * 1080u * 40u; // pixels decoded per second

const QO_CHAR *baseName(const QO_CHAR *path)
{
    const QO_CHAR *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Removes count bytes at offset from, moving the bytes up to offset length down.
void cutOut(QO_U8 *text, QO_U32 from, QO_U32 count, QO_U32 length)
{
    // The ranges may overlap, hence memmove. The caller must keep from + count within length, or
    // the unsigned size wraps.
    memmove(text + from, text + from + count, length - (from + count));
}

} // namespace

extern "C" {

void PLAYER_DBG_Printf(const QO_CHAR *pszFile, const QO_CHAR *pszFunc, QO_U32 u32Line, const QO_CHAR *pszStr,
                       QO_S32 s32Ret)
{
    if (pszFile == NULL || s_bDbg_enable == 0) {
        return;
    }
    const QO_CHAR *file = baseName(pszFile);
    // The literal text "null" is dropped like a missing message.
    if (pszStr == NULL || strcmp(pszStr, "null") == 0) {
        return;
    }
    printf("[Orvant]: [%s:%s:%d], %s, ret 0x%x \n", file, pszFunc, (int)u32Line, pszStr, (unsigned)s32Ret);
}

void PLAYER_Printf(const QO_CHAR *file, QO_S32 line, QO_CHAR *fmt, ...)
{
    if (s_bDbg_enable != QO_TRUE) {
        return;
    }
    QO_CHAR buffer[kLineBufferSize];
    memset(buffer, 0, sizeof buffer);
    snprintf(buffer, kLineBufferSize - 1, "[Orvant][%s:%d], ", baseName(file), (int)line);
    size_t prefixLength = strlen(buffer);
    // The prefix has at most 2046 characters, so at least one byte is left for the terminator; a
    // long message is cut at the buffer's end.
    if (prefixLength <= kLineBufferSize - 2) {
        va_list args;
        va_start(args, fmt);
        vsnprintf(buffer + prefixLength, kLineBufferSize - 1 - prefixLength, fmt, args);
        va_end(args);
    }
    printf("%s \n", buffer);
    fflush(stdout);
}

void PLAYER_DBG_Enable(QO_BOOL bEnable)
{
    // Copied as bytes: the host may pass values other than 0 and 1.
    QO_U32 raw;
    // Reads four bytes, so QO_BOOL must be at least that wide.
    memcpy(&raw, &bEnable, sizeof raw);
    s_bDbg_enable = raw;
}

QO_BOOL playerDiagnosticsOn(void)
{
    // A raw value of 2 counts as on here, although PLAYER_Printf stays silent for it.
    return s_bDbg_enable != 0 ? QO_TRUE : QO_FALSE;
}

void *PLAYER_MALLOCZ(QO_U32 size)
{
    void *block = malloc(size);
    if (block != NULL) {
        memset(block, 0, size);
    }
    return block;
}

void *PLAYER_REALLOC(void *ptr, QO_U32 size)
{
    // Unlike PLAYER_MALLOCZ, the added bytes are not zeroed. On failure the old block remains
    // valid, so keep its pointer until the result is checked.
    return realloc(ptr, size);
}

// Removes the first start tag up to its '>', then the first end marker. With "<i" and "</i>",
// "<i>Hi</i>" goes from length 9 to 6 to 2. No terminator is written at the new length, so go by
// *pu32OutLen, which is left unset when -1 is returned.
QO_S32 PLAYER_DEL_Format(QO_U8 *puAddr, QO_U32 u32Len, QO_U32 *pu32OutLen, QO_U8 *pStartStr, QO_U8 *pEndStr)
{
    QO_CHAR *text = reinterpret_cast<QO_CHAR *>(puAddr);
    QO_CHAR *start = strstr(text, reinterpret_cast<const QO_CHAR *>(pStartStr));
    if (start == NULL) {
        return -1;
    }
    QO_U32 length = u32Len;
    QO_CHAR *tagEnd = strchr(start + 1, '>');
    if (tagEnd != NULL) {
        QO_U32 from = (QO_U32)(start - text);
        QO_U32 tagLength = (QO_U32)(tagEnd - start) + 1;
        cutOut(puAddr, from, tagLength, length);
        length -= tagLength;
    }
    const QO_CHAR *endMarker = reinterpret_cast<const QO_CHAR *>(pEndStr);
    QO_CHAR *end = strstr(text, endMarker);
    QO_U32 endLength = (QO_U32)strlen(endMarker);
    // The first cut leaves old bytes behind the new length; a marker found there must not count.
    if (end != NULL && (QO_U32)(end - text) + endLength <= length) {
        cutOut(puAddr, (QO_U32)(end - text), endLength, length);
        length -= endLength;
    }
    *pu32OutLen = length;
    return 0;
}

QO_S32 PLAYER_DEL_Brace(QO_U8 *puAddr, QO_U32 u32Len, QO_U32 *pu32OutLen, QO_U8 *pStartStr, QO_U8 *pEndStr)
{
    QO_CHAR *text = reinterpret_cast<QO_CHAR *>(puAddr);
    const QO_CHAR *startMarker = reinterpret_cast<const QO_CHAR *>(pStartStr);
    const QO_CHAR *endMarker = reinterpret_cast<const QO_CHAR *>(pEndStr);
    QO_U32 endLength = (QO_U32)strlen(endMarker);
    QO_U32 length = u32Len;
    QO_CHAR *cursor = text;

    // Cuts each span from start to end marker that lies on one line: "a{b}c" becomes "ac". After a
    // cut the cursor stays, so text that moved up is searched too; otherwise it advances one
    // character and tries again.
    for (;;) {
        QO_CHAR *start = strstr(cursor, startMarker);
        if (start == NULL) {
            break;
        }
        QO_CHAR *end = strstr(start + 1, endMarker);
        if (end == NULL) {
            break;
        }
        QO_CHAR *lineFeed = strchr(start + 1, '\n');
        QO_U32 spanEnd = (QO_U32)(end - text) + endLength;
        bool sameLine = lineFeed == NULL || lineFeed >= end;
        if (spanEnd <= length && sameLine) {
            QO_U32 from = (QO_U32)(start - text);
            QO_U32 spanLength = spanEnd - from;
            cutOut(puAddr, from, spanLength, length);
            QO_S32 remaining = (QO_S32)(length - spanLength);
            length = remaining < 0 ? 0 : (QO_U32)remaining;
            // Ends the text at its new length, so the next strstr cannot match leftover bytes.
            puAddr[length] = '\0';
        } else if (*cursor != '\0') {
            ++cursor;
        }
    }
    *pu32OutLen = length;
    return 0;
}

QO_S32 PLAYER_FindLang(const QO_CHAR *lang)
{
    (void)lang;
    return 0;
}

QO_S32 PLAYER_GetAvgDecFps(QO_U32 chipType, QO_U32 width, QO_U32 height)
{
    (void)chipType;
    // An unknown size gets 40, the same rate as 1920 x 1080, and never reaches the division.
    if (width == 0 || height == 0) {
        PLAYER_REPORT(NULL, 40); // silent: the message is NULL
        return 40;
    }
    QO_U32 pixels = width * height;
    if (pixels == 0) {
        // The pixel count wrapped: the picture is far beyond the budget.
        return 0;
    }
    // Whole frames per second, rounded down: 3840 x 2160 is 8294400 pixels and gives 10.
    return (QO_S32)(kDecodeBudget / pixels);
}

// Milliseconds of wall-clock time, not of uptime: the value jumps when the system clock is set,
// and it restarts every 10000000 seconds.
QO_U32 PLAYER_GetSysTime(void)
{
    struct timeval now;
    gettimeofday(&now, NULL);
    QO_S32 seconds = (QO_S32)now.tv_sec;
    QO_S32 micros = (QO_S32)now.tv_usec;
    // Unsigned arithmetic wraps at 32 bits as the host expects, without overflow.
    return (QO_U32)(seconds % 10000000) * 1000u + (QO_U32)(micros / 1000);
}

} // extern "C"
