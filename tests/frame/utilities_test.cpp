// SPDX-License-Identifier: LGPL-2.1-or-later
// The exported text and timing helpers and the zeroing allocator, reached
// through the loaded library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "scripted_clock.h"
#include "stdout_capture.h"

namespace {

using TextFn = QO_S32 (*)(QO_U8 *, QO_U32, QO_U32 *, QO_U8 *, QO_U8 *);

using UtilitiesTest = PluginTest;

constexpr QO_U32 kNotWritten = 0xDEADBEEF;

struct TextCase {
    const char *function;
    std::string text;
    const char *start;
    const char *end;
    int length; // u32Len; -1: the text's length
    std::string resultText;
    QO_U32 storedLength;
    QO_S32 result;
};

TEST_F(UtilitiesTest, TextHelpers)
{
    const TextCase cases[] = {
        {"PLAYER_DEL_Format", "<font color=red>Hello</font>", "<font", "</font>", -1, "Hello", 5, 0},
        {"PLAYER_DEL_Format", "Hi <b>there</b> you", "<b", "</b>", -1, "Hi there you", 12, 0},
        {"PLAYER_DEL_Format", "<b>x</b> and <b>y</b>", "<b", "</b>", -1, "x and <b>y</b>", 14, 0},
        {"PLAYER_DEL_Format", "</b>x<b>", "<b", "</b>", -1, "x", 1, 0},
        {"PLAYER_DEL_Format", "<i>Hello", "<i", "</i>", -1, "Hello", 5, 0},
        {"PLAYER_DEL_Format", "Hello</i>", "<i", "</i>", -1, "Hello</i>", kNotWritten, -1},
        {"PLAYER_DEL_Format", "<i Hello</i>", "<i", "</i>", -1, "", 0, 0},
        {"PLAYER_DEL_Brace", "{\\an8}Hello", "{", "}", -1, "Hello", 5, 0},
        {"PLAYER_DEL_Brace", "{x}{y}z", "{", "}", -1, "z", 1, 0},
        {"PLAYER_DEL_Brace", "a{b}c{d\ne}f{g}", "{", "}", -1, "ac{d\ne}f", 8, 0},
        {"PLAYER_DEL_Brace", "{x", "{", "}", -1, "{x", 2, 0},
        {"PLAYER_DEL_Brace", "<<a>b>", "<", ">", -1, "b>", 2, 0},
        {"PLAYER_DEL_Brace", "a{b}", "{", "}", 3, "a{b}", 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " on \"" + c.text + "\"");
        auto helper = fn<TextFn>(c.function);
        ASSERT_NE(helper, nullptr);
        // Exactly the text and its terminator, so a sanitizer sees any overrun.
        std::vector<QO_U8> buffer(c.text.begin(), c.text.end());
        buffer.push_back(0);
        std::string start = c.start;
        std::string end = c.end;
        const QO_U32 length = c.length < 0 ? static_cast<QO_U32>(c.text.size()) : static_cast<QO_U32>(c.length);
        QO_U32 stored = kNotWritten;

        const QO_S32 result = helper(buffer.data(), length, &stored, reinterpret_cast<QO_U8 *>(start.data()),
                                     reinterpret_cast<QO_U8 *>(end.data()));

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(stored, c.storedLength);
        EXPECT_EQ(buffer.back(), 0) << "the terminator stays in place";
        const bool braces = std::strcmp(c.function, "PLAYER_DEL_Brace") == 0;
        if (braces || c.result != 0) {
            // The brace helper terminates the text at its new length.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.data())), c.resultText);
        } else {
            // The tag helper writes no terminator: its result is the stored length.
            ASSERT_LE(stored, buffer.size());
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.data()), stored), c.resultText);
        }
    }
}

TEST_F(UtilitiesTest, LanguageLookupAnswersZero)
{
    auto findLang = fn<QO_S32 (*)(const QO_CHAR *)>("PLAYER_FindLang");
    ASSERT_NE(findLang, nullptr);
    for (const char *lang : {"eng", "fra", "", "zzz", static_cast<const char *>(nullptr)}) {
        EXPECT_EQ(findLang(lang), 0) << (lang ? lang : "(NULL)");
    }
}

TEST_F(UtilitiesTest, AverageDecodingFrameRate)
{
    struct FpsCase {
        QO_U32 chip;
        QO_U32 width;
        QO_U32 height;
        QO_S32 fps;
    };
    const FpsCase cases[] = {
        {0, 1920, 1080, 40},
        {0, 1920, 1088, 39},
        {0, 1280, 720, 90},
        {7, 1280, 720, 90},
        {0xFFFFFFFFu, 1280, 720, 90},
        {0, 720, 576, 200},
        {0, 640, 480, 270},
        {0, 3840, 2160, 10},
        {0, 7680, 4320, 2},
        {0, 9601, 8640, 0}, // more than 82944000 pixels
        {0, 0, 1080, 40},
        {0, 1920, 0, 40},
        {0, 0, 0, 40},
        // The pixel count is a 32-bit product: 65537 x 65537 wraps to 131073,
        // and a product wrapping to 0 is not divided by (answered 0).
        {0, 65537, 65537, 632},
        {0, 65536, 65536, 0},
        {0, 1u << 20, 1u << 12, 0},
    };
    auto avgFps = fn<QO_S32 (*)(QO_U32, QO_U32, QO_U32)>("PLAYER_GetAvgDecFps");
    ASSERT_NE(avgFps, nullptr);
    enableDiagnostics(QO_TRUE);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        qo_test::StdoutCapture out;
        EXPECT_EQ(avgFps(c.chip, c.width, c.height), c.fps);
        EXPECT_EQ(out.finish(), "") << "the zero-dimension report has no message";
    }
}

class SysTimeTest : public UtilitiesTest {
protected:
    void TearDown() override
    {
        scripted_clock::clear();
        UtilitiesTest::TearDown();
    }
};

TEST_F(SysTimeTest, MillisecondClockFromTheTimeOfDay)
{
    struct ClockCase {
        time_t seconds;
        suseconds_t micros;
        QO_U32 millis;
    };
    const ClockCase cases[] = {
        {0, 0, 0},
        {0, 999, 0},
        {1, 1999, 1001},
        {4294967, 295999, 4294967295u},
        {4294968, 0, 704}, // the product passed 32 bits
        {9999999, 999999, 1410065407u},
        {10000000, 0, 0}, // the remainder restarts
        {1704294968, 0, 704},
        {1710000123, 456789, 123456},
    };
    auto sysTime = fn<QO_U32 (*)()>("PLAYER_GetSysTime");
    ASSERT_NE(sysTime, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.micros) + " us");
        scripted_clock::set(c.seconds, c.micros);
        EXPECT_EQ(sysTime(), c.millis);
    }
}

TEST_F(UtilitiesTest, ZeroingAllocation)
{
    auto mallocz = fn<void *(*)(QO_U32)>("PLAYER_MALLOCZ");
    ASSERT_NE(mallocz, nullptr);
    for (QO_U32 size : {1u, 24u, 100u, 1000u, 4096u, 70000u}) {
        SCOPED_TRACE(size);
        // A block just freed after being dirtied is likely handed out again.
        void *dirty = std::malloc(size);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, size);
        std::free(dirty);

        auto *block = static_cast<unsigned char *>(mallocz(size));
        ASSERT_NE(block, nullptr);
        size_t nonZero = 0;
        for (QO_U32 i = 0; i < size; ++i) {
            nonZero += block[i] != 0;
        }
        EXPECT_EQ(nonZero, 0u);
        std::free(block);
    }
    void *empty = mallocz(0);
    void *reference = std::malloc(0);
    EXPECT_EQ(empty != nullptr, reference != nullptr) << "size 0 gives what malloc gives";
    std::free(empty);
    std::free(reference);
    if constexpr (sizeof(void *) == 4) {
        // Cannot be had in a 32-bit address space: NULL, nothing written.
        EXPECT_EQ(mallocz(0xFFFFFFF0u), nullptr);
    }
}

TEST_F(UtilitiesTest, ReallocPassesThrough)
{
    auto mallocz = fn<void *(*)(QO_U32)>("PLAYER_MALLOCZ");
    auto resize = fn<void *(*)(void *, QO_U32)>("PLAYER_REALLOC");
    ASSERT_NE(mallocz, nullptr);
    ASSERT_NE(resize, nullptr);

    auto *block = static_cast<char *>(resize(nullptr, 16));
    ASSERT_NE(block, nullptr) << "a NULL block is allocated";
    std::memcpy(block, "fifteen chars..", 16);
    block = static_cast<char *>(resize(block, 1 << 20));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "fifteen chars..") << "the content moves with the block";
    block = static_cast<char *>(resize(block, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "fift", 4), 0);
    std::free(block);
}

} // namespace
