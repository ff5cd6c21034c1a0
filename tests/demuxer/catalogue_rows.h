// SPDX-License-Identifier: LGPL-2.1-or-later
// Catalogue entries as the demuxer must write them, one row each: the row's
// members set and every other byte zero (the handle is zero-filled and the
// catalogue writes nothing else). Compared as whole records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qo_svr_format.h"

namespace catalogue_rows {

// Turns short expected rows into complete catalogue records and checks delivered records against
// them byte by byte. A row goes through the entryOf overload for its type, which fills a zeroed
// record; expectEntry compares that with memcmp and prints both sides through describe when they
// differ. expectProgramme does this for the video entry, then for the audio and subtitle lists,
// and checks each list's length before it indexes the entries.
struct VideoRow {
    QO_S32 pid;
    QO_U32 codec;
    QO_U16 width, height, fpsInteger, fpsDecimal;
};

struct AudioRow {
    QO_S32 pid;
    QO_U32 format;
    const char *lang;
    QO_U32 sampleRate;
    QO_U16 channels;
    QO_S32 subStreamId; // the AC-3 core's id, or -1
};

struct SubtitleRow {
    QO_S32 pid;
    QO_FORMAT_SUBTITLE_DATA_TYPE_E type;
    const char *name;
};

struct ProgrammeRow {
    VideoRow video;
    std::vector<AudioRow> audio;
    std::vector<SubtitleRow> subtitles;
};

// Clears with memset so that padding is zero as well, because the memcmp in expectEntry sees
// padding too.
template <typename Record> Record zeroed()
{
    Record record;
    std::memset(&record, 0, sizeof(record));
    return record;
}

// The extradata pointer and size stay zero, so a row matches only an entry without extradata. For
// VC-1 with attributes, check those two members first and clear them in the delivered record.
inline QO_FORMAT_VID_INFO_S entryOf(const VideoRow &row)
{
    auto entry = zeroed<QO_FORMAT_VID_INFO_S>();
    entry.s32StreamIndex = row.pid;
    entry.u32Format = row.codec;
    entry.u16Width = row.width;
    entry.u16Height = row.height;
    entry.u16FpsInteger = row.fpsInteger;
    entry.u16FpsDecimal = row.fpsDecimal;
    return entry;
}

inline QO_FORMAT_AUD_INFO_S entryOf(const AudioRow &row)
{
    auto entry = zeroed<QO_FORMAT_AUD_INFO_S>();
    entry.s32StreamIndex = row.pid;
    entry.u32Format = row.format;
    // Copying at most size - 1 bytes leaves the last byte at its zero, and strncpy zero-fills
    // behind a shorter string, so the whole array has one defined content.
    std::strncpy(entry.aszAudLang, row.lang, sizeof(entry.aszAudLang) - 1);
    entry.u32SampleRate = row.sampleRate;
    entry.u16Channels = row.channels;
    entry.s32SubStreamID = row.subStreamId;
    return entry;
}

inline QO_FORMAT_SUBTITLE_INFO_S entryOf(const SubtitleRow &row)
{
    auto entry = zeroed<QO_FORMAT_SUBTITLE_INFO_S>();
    entry.s32StreamIndex = row.pid;
    entry.bExtSubTitle = QO_FALSE;
    entry.eSubtitileType = row.type;
    std::strncpy(entry.aszSubTitleName, row.name, sizeof(entry.aszSubTitleName) - 1);
    return entry;
}

inline std::string describe(const QO_FORMAT_VID_INFO_S &v)
{
    return "pid " + std::to_string(v.s32StreamIndex) + " codec " + std::to_string(v.u32Format) + " " +
           std::to_string(v.u16Width) + "x" + std::to_string(v.u16Height) + " " + std::to_string(v.u16FpsInteger) +
           "." + std::to_string(v.u16FpsDecimal) + " extradata " + std::to_string(v.u32ExtradataSize);
}

// strnlen bounds the read, as a wrong record may hold a language field without a terminator.
inline std::string describe(const QO_FORMAT_AUD_INFO_S &a)
{
    return "pid " + std::to_string(a.s32StreamIndex) + " format " + std::to_string(a.u32Format) + " lang " +
           std::string(a.aszAudLang, strnlen(a.aszAudLang, sizeof(a.aszAudLang))) + " " +
           std::to_string(a.u32SampleRate) + " Hz " + std::to_string(a.u16Channels) + " ch core " +
           std::to_string(a.s32SubStreamID);
}

inline std::string describe(const QO_FORMAT_SUBTITLE_INFO_S &s)
{
    return "pid " + std::to_string(s.s32StreamIndex) + " type " + std::to_string(s.eSubtitileType) + " name " +
           std::string(s.aszSubTitleName, strnlen(s.aszSubTitleName, sizeof(s.aszSubTitleName)));
}

template <typename Record, typename Row> void expectEntry(const Record &got, const Row &row)
{
    const Record want = entryOf(row);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(Record)), 0)
        << "got  " << describe(got) << "\nwant " << describe(want) << "\n(or a member not shown differs)";
}

inline void expectProgramme(const QO_FORMAT_PROGRAM_INFO_S &got, const ProgrammeRow &want)
{
    expectEntry(got.stVidStream, want.video);
    // A wrong count ends this function before the loop can read entries the demuxer did not
    // report. The caller itself runs on.
    ASSERT_EQ(got.u32AudStreamNum, want.audio.size());
    for (size_t i = 0; i < want.audio.size(); ++i) {
        SCOPED_TRACE("audio " + std::to_string(i));
        expectEntry(got.astAudStream[i], want.audio[i]);
    }
    ASSERT_EQ(got.u32SubTitleNum, want.subtitles.size());
    for (size_t i = 0; i < want.subtitles.size(); ++i) {
        SCOPED_TRACE("subtitle " + std::to_string(i));
        expectEntry(got.astSubTitle[i], want.subtitles[i]);
    }
}

} // namespace catalogue_rows
