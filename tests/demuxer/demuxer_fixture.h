// SPDX-License-Identifier: LGPL-2.1-or-later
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

#include "bdmv_units.h"
#include "bd_double.h"
#include "loaded_plugin.h"
#include "qo_layout_check.h" // the records the demuxer writes, as the host lays them out
#include "scripted_disc.h"
#include "scripted_source.h"
#include "svr_bluraydec.h"

namespace demuxer_test {

using qo_test::demuxer;

constexpr uint16_t kVideoPid = 0x1011;
constexpr uint64_t kTicksPerSecond = bdmv::kClockHz;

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
