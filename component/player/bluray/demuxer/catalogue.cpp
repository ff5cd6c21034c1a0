// SPDX-License-Identifier: LGPL-2.1-or-later
// The stream catalogue: the programmes of the selected title, as the disc
// library's extension lists them, described in the host's file information.
#include "svr_bluraydec.h"

#include "demuxer/coding_types.h"
#include "demuxer/internal.h"

#include <stdlib.h>
#include <string.h>

namespace {

constexpr const char kModuleName[] = "svr_bluraydec";

constexpr QO_S32 kMaxProgrammes = 5; // the length of astProgramInfo
constexpr QO_U32 kVc1CodecVersion = 8;
constexpr size_t kLangLength = sizeof(((BLURAY_STREAM_INFO_S *)0)->lang);

static_assert(sizeof(((QO_FORMAT_FILE_INFO_S *)0)->astProgramInfo) / sizeof(QO_FORMAT_PROGRAM_INFO_S) ==
              kMaxProgrammes);
static_assert(sizeof(QO_UNF_VCODEC_EXTATTR_U) == 8, "the VC-1 extradata is the 8-byte attribute record");

using bluray_coding::StreamKind;

// The bounded copy of the 4-byte language field; the host's text members are
// always terminated, also when the disc library fills all four bytes.
void copyLanguage(QO_CHAR *destination, size_t capacity, const char *lang)
{
    size_t limit = capacity - 1 < kLangLength ? capacity - 1 : kLangLength;
    size_t length = strnlen(lang, limit);
    memcpy(destination, lang, length);
    memset(destination + length, 0, limit + 1 - length);
}

// The next free entry of a host list of streams (32 audio or 32 subtitle
// entries), or NULL when the list is full and the stream is dropped.
template <typename Entry, size_t N> Entry *freeEntry(Entry (&entries)[N], QO_U32 count)
{
    return count < N ? &entries[count] : NULL;
}

void releaseProgrammes(BLURAY_PROGRAMME_INFO_S *programmes, QO_S32 count)
{
    for (QO_S32 i = 0; i < count; ++i) {
        if (programmes[i].streaminfos != NULL) {
            free(programmes[i].streaminfos);
        }
    }
    free(programmes);
}

void addVideo(QO_FORMAT_VID_INFO_S *video, const BLURAY_STREAM_INFO_S &stream)
{
    if (video->s32StreamIndex != -1) {
        return; // only the programme's first video stream is listed
    }
    video->s32StreamIndex = (QO_S32)stream.pid;
    BlurayGetVideoFormatID(stream.coding_type, &video->u32Format);
    BlurayGetWH(stream.format, &video->u16Width, &video->u16Height);
    BlurayGetVideoFps(stream.rate, &video->u16FpsInteger, &video->u16FpsDecimal);
}

void addAudio(QO_FORMAT_PROGRAM_INFO_S *program, const BLURAY_STREAM_INFO_S &stream)
{
    QO_FORMAT_AUD_INFO_S *audio = freeEntry(program->astAudStream, program->u32AudStreamNum);
    if (audio == NULL) {
        return;
    }
    audio->s32StreamIndex = (QO_S32)stream.pid;
    BlurayGetAudioFormatID(stream.coding_type, &audio->u32Format);
    copyLanguage(audio->aszAudLang, sizeof(audio->aszAudLang), stream.lang);
    BlurayGetAudioRate(stream.rate, &audio->u32SampleRate);
    BlurayGetAudioChanNum(stream.format, &audio->u16Channels);
    audio->s32SubStreamID = -1;
    ++program->u32AudStreamNum;
}

void addSubtitle(QO_FORMAT_PROGRAM_INFO_S *program, const BLURAY_STREAM_INFO_S &stream)
{
    QO_FORMAT_SUBTITLE_INFO_S *subtitle = freeEntry(program->astSubTitle, program->u32SubTitleNum);
    if (subtitle == NULL) {
        return;
    }
    subtitle->s32StreamIndex = (QO_S32)stream.pid;
    BlurayGetSubFormatID(stream.coding_type, &subtitle->eSubtitileType);
    subtitle->bExtSubTitle = QO_FALSE;
    copyLanguage(subtitle->aszSubTitleName, sizeof(subtitle->aszSubTitleName), stream.lang); // its language code
    ++program->u32SubTitleNum;
}

// One programme of the title, from its stream list.
void describeProgramme(QO_FORMAT_PROGRAM_INFO_S *program, const BLURAY_PROGRAMME_INFO_S &listed)
{
    program->stVidStream.s32StreamIndex = -1;
    program->stVidStream.u32Format = QO_UNF_VCODEC_TYPE_BUTT;
    program->u32AudStreamNum = 0;
    program->u32SubTitleNum = 0;

    // Every listed stream raises MaxPID, also those that are not described.
    QO_S32 maxPid = 0;
    QO_S32 streamCount = listed.streaminfos != NULL ? listed.streamNum : 0;
    for (QO_S32 j = 0; j < streamCount; ++j) {
        const BLURAY_STREAM_INFO_S &stream = listed.streaminfos[j];
        if ((QO_S32)stream.pid > maxPid) {
            maxPid = (QO_S32)stream.pid;
        }
        StreamKind kind = bluray_coding::kindOf(stream.coding_type);
        if (kind != StreamKind::Skipped) {
            BlurayAddAVStream((QO_UNF_AVPLAY_BUFID_E)kind, program, stream);
        }
    }

    // The count is read afresh: appended cores carry AC-3 and are passed over.
    for (QO_U32 k = 0; k < program->u32AudStreamNum; ++k) {
        if (program->astAudStream[k].u32Format == FORMAT_TRUEHD) {
            ++maxPid;
            AddAc3CoreStream(&program->astAudStream[k], program, (QO_U32)maxPid);
        }
    }
}

// VC-1 in the first programme gets its codec attributes as extradata; the
// pointer refers into the handle, which outlives every copy the host gets.
void attachVc1Attributes(BLURAY_DEMUXER_MEMBER_S *member)
{
    QO_FORMAT_VID_INFO_S *video = &member->stFileInfo.astProgramInfo[0].stVidStream;
    if (video->u32Format != QO_UNF_VCODEC_TYPE_VC1) {
        return;
    }
    member->stVPri.stVC1Attr.bAdvancedProfile = QO_TRUE;
    member->stVPri.stVC1Attr.u32CodecVersion = kVc1CodecVersion;
    video->pu8Extradata = reinterpret_cast<QO_U8 *>(&member->stVPri);
    video->u32ExtradataSize = sizeof(member->stVPri);
}

} // namespace

extern "C" {

QO_S32 BlurayGetInfo(QO_HANDLE fmtHandle)
{
    BLURAY_DEMUXER_MEMBER_S *member = memberOf(fmtHandle);
    if (member == NULL) {
        PLAYER_REPORT("Bluray handle is NULL!", -1);
        return -1;
    }
    QO_HANDLE disc = reinterpret_cast<QO_HANDLE>(member->blurayinfo);

    QO_S32 s32ProgramNum = 0;
    if (bluray_invoke(disc, BLURAY_INVOKE_GETPROGRAMMENUM, &s32ProgramNum) < 0 || s32ProgramNum <= 0) {
        return -1;
    }
    if (s32ProgramNum > kMaxProgrammes) {
        s32ProgramNum = kMaxProgrammes;
    }
    member->stFileInfo.u32ProgramNum = (QO_U32)s32ProgramNum;

    BLURAY_PROGRAMME_INFO_S *programmes = static_cast<BLURAY_PROGRAMME_INFO_S *>(
        PLAYER_MALLOCZ((QO_U32)(sizeof(BLURAY_PROGRAMME_INFO_S) * (size_t)s32ProgramNum)));
    if (programmes == NULL) {
        return -1;
    }
    if (bluray_invoke(disc, BLURAY_INVOKE_GETPROGRAMMEINFO, programmes) < 0) {
        releaseProgrammes(programmes, s32ProgramNum);
        return -1;
    }
    for (QO_S32 i = 0; i < s32ProgramNum; ++i) {
        describeProgramme(&member->stFileInfo.astProgramInfo[i], programmes[i]);
    }
    attachVc1Attributes(member);
    releaseProgrammes(programmes, s32ProgramNum);
    return 0;
}

QO_S32 BlurayAddAVStream(QO_UNF_AVPLAY_BUFID_E eStreamType, QO_FORMAT_PROGRAM_INFO_S *pstProgram,
                         BLURAY_STREAM_INFO_S streaminfo)
{
    if (pstProgram == NULL) {
        return -1;
    }
    switch ((StreamKind)eStreamType) {
    case StreamKind::Video:
        addVideo(&pstProgram->stVidStream, streaminfo);
        return 0;
    case StreamKind::Audio:
        addAudio(pstProgram, streaminfo);
        return 0;
    case StreamKind::Subtitle:
        addSubtitle(pstProgram, streaminfo);
        return 0;
    default:
        return -1;
    }
}

QO_S32 AddAc3CoreStream(QO_FORMAT_AUD_INFO_S *pstAudStream, QO_FORMAT_PROGRAM_INFO_S *pstProgram, QO_U32 u32PID)
{
    if (pstAudStream == NULL || pstProgram == NULL) {
        PLAYER_REPORT("AC3 Core info is NULL!", -1);
        return -1;
    }
    QO_FORMAT_AUD_INFO_S *core = freeEntry(pstProgram->astAudStream, pstProgram->u32AudStreamNum);
    if (core == NULL) {
        return 0; // no room: the TrueHD entry keeps no core
    }
    *core = *pstAudStream;
    core->u32Format = FORMAT_AC3;
    core->s32StreamIndex = (QO_S32)u32PID;
    pstAudStream->s32SubStreamID = (QO_S32)u32PID;
    ++pstProgram->u32AudStreamNum;
    return 0;
}

} // extern "C"
