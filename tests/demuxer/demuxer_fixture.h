// The loaded plug-in, the disc library's doubles answering as a scripted
// disc of one title, and the test's own byte source: what every demuxer test
// needs.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bd_double.h"
#include "loaded_plugin.h"
#include "scripted_disc.h"
#include "scripted_source.h"
#include "svr_bluraydec.h"

namespace demuxer_test {

using qo_test::demuxer;

// The records the demuxer writes, at the target's 32-bit layout.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QO_HANDLE) == 4);
static_assert(sizeof(QO_FORMAT_FRAME_S) == 56);
static_assert(offsetof(QO_FORMAT_FRAME_S, pu8Addr) == 16);
static_assert(offsetof(QO_FORMAT_FRAME_S, s64Pts) == 32);
static_assert(offsetof(QO_FORMAT_FRAME_S, u32Duration) == 48);
static_assert(sizeof(QO_FORMAT_VID_INFO_S) == 40);
static_assert(offsetof(QO_FORMAT_VID_INFO_S, s64Duration) == 24);
static_assert(offsetof(QO_FORMAT_VID_INFO_S, pu8Extradata) == 32);
static_assert(sizeof(QO_FORMAT_AUD_INFO_S) == 64);
static_assert(offsetof(QO_FORMAT_AUD_INFO_S, aszAudLang) == 32);
static_assert(offsetof(QO_FORMAT_AUD_INFO_S, s64Duration) == 40);
static_assert(offsetof(QO_FORMAT_AUD_INFO_S, s32SubStreamID) == 56);
static_assert(sizeof(QO_FORMAT_SUBTITLE_INFO_S) == 96);
static_assert(offsetof(QO_FORMAT_SUBTITLE_INFO_S, aszSubTitleName) == 12);
static_assert(offsetof(QO_FORMAT_SUBTITLE_INFO_S, pu8Extradata) == 56);
static_assert(sizeof(QO_FORMAT_PROGRAM_INFO_S) == 5176);
static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, u32AudStreamNum) == 40);
static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, astAudStream) == 48);
static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, u32SubTitleNum) == 2096);
static_assert(offsetof(QO_FORMAT_PROGRAM_INFO_S, astSubTitle) == 2100);
static_assert(sizeof(QO_FORMAT_FILE_INFO_S) == 29000);
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, s64FileSize) == 8);
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, s64Duration) == 24);
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, aszFileName) == 36);
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, u32ProgramNum) == 3116);
static_assert(offsetof(QO_FORMAT_FILE_INFO_S, astProgramInfo) == 3120);
static_assert(sizeof(BLURAY_STREAM_INFO_S) == 12 && sizeof(BLURAY_PROGRAMME_INFO_S) == 8);
#endif

constexpr uint16_t kVideoPid = 0x1011;
constexpr uint64_t kTicksPerSecond = 90000;

using scripted::stream;

// What the disc answers for the demuxer's own disc handle: playlist 1 of two
// hours, one programme of H.264 video; a size of 0 stands for the size of
// the byte source's data.
scripted::Title demuxerTitle();

class DemuxerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Installs the scripted disc; tests change disc.title() and arm
    // disc.faults() before or after.
    void installDisc();
    // Back to demuxerTitle() with no fault armed.
    void resetDisc();
    // Open and find-stream through the table; fails the test on any error.
    QO_HANDLE openReady(const std::string &url = "bluray:/disc?playlist=1");
    QO_FORMAT_FILE_INFO_S info(QO_HANDLE handle);
    static const BLURAY_DEMUXER_MEMBER_S &member(QO_HANDLE handle)
    {
        return *reinterpret_cast<const BLURAY_DEMUXER_MEMBER_S *>(handle);
    }
    void closeHandle(QO_HANDLE &handle);
    // Diagnostics on while fn runs; returns what it printed.
    std::string printed(const std::function<void()> &fn);

    scripted::ScriptedDisc disc{demuxerTitle()};
    std::unique_ptr<ScriptedSource> source;
    QO_FORMAT_PROTOCOL_FUN_S table{};
    std::vector<QO_HANDLE> openHandles;
};

// A frame record as a host hands it in: members the reader must not write
// hold marks.
QO_FORMAT_FRAME_S hostFrame();

// Bytes the C heap holds in mmapped blocks; large blocks show here alone.
size_t mappedHeapBytes();

} // namespace demuxer_test
