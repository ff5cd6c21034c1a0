// SPDX-License-Identifier: LGPL-2.1-or-later
// The stream catalogue over fuzzed programme and stream lists: the doubles
// of _bluray_getprogramnum and _bluray_getinfo_clpi answer from the input
// (any count, any result, lists of any length and content, NULL lists).
// Whatever they say, the catalogue keeps within its records (5 programmes,
// 32 audio and 32 subtitle entries, terminated texts), frees every list it
// was handed, and find-stream's result follows the bridge's.
//
// Input: programme count (signed byte), control byte, then per programme a
// stream count byte and that many 12-byte stream records.
#include <vector>

#include "bd_double.h"
#include "fuzz_host.h"
#include "scripted_disc.h"

namespace {

QO_S32 dummyFind(const QO_CHAR *)
{
    return 0;
}
QO_S32 dummyOpen(const QO_CHAR *, QO_FORMAT_URL_OPENFLAG_E, QO_HANDLE *h)
{
    *h = 1;
    return 0;
}
QO_S32 dummyRead(QO_HANDLE, QO_U8 *, QO_S32)
{
    return 0;
}
QO_S64 dummySeek(QO_HANDLE, QO_S64, QO_S32)
{
    return 0;
}
QO_S32 dummyClose(QO_HANDLE)
{
    return 0;
}
QO_S32 dummyReadSeek(QO_HANDLE, QO_S32, QO_S64, QO_FORMAT_SEEK_FLAG_E)
{
    return 0;
}
const QO_FORMAT_PROTOCOL_FUN_S kTable = {dummyFind,  dummyOpen,     dummyRead, dummySeek,
                                         dummyClose, dummyReadSeek, nullptr};

bool terminated(const char *text, size_t capacity)
{
    return std::memchr(text, '\0', capacity) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    int32_t count = static_cast<int8_t>(in.u8());
    uint8_t control = in.u8();
    bool countFails = control & 1;
    bool infoFails = control & 2;
    std::vector<std::vector<BLURAY_STREAM_INFO_S>> lists;
    for (int32_t i = 0; i < count && i < BLURAY_MAX_PROGRAMMES; ++i) {
        std::vector<BLURAY_STREAM_INFO_S> streams(in.u8());
        for (auto &s : streams) {
            in.bytes(&s, sizeof s);
            // The extension's records carry a terminated code; what the
            // catalogue does with one that is not is a test of its own
            // (tests/faults/catalogue_text_test).
            s.lang[3] = '\0';
        }
        lists.push_back(std::move(streams));
    }

    bd_double::reset();
    scripted::ScriptedDisc disc{scripted::featureTitle()}; // opening and title selection
    disc.install();
    auto &hooks = bd_double::hooks();
    hooks.getProgramNum = [&](BLURAY *, int32_t *out) {
        *out = count;
        return countFails ? -1 : 0;
    };
    int handedOver = 0;
    hooks.getInfoClpi = [&](BLURAY *, BLURAY_PROGRAMME_INFO_S *programmes) {
        for (size_t i = 0; i < lists.size(); ++i) {
            QO_FUZZ_CHECK(programmes[i].streamNum == 0 && programmes[i].streaminfos == nullptr);
            // Bit 2 + i of control: this programme's list is NULL.
            if (control & (4u << i)) {
                continue;
            }
            auto *copy = static_cast<BLURAY_STREAM_INFO_S *>(
                std::malloc((lists[i].size() ? lists[i].size() : 1) * sizeof(BLURAY_STREAM_INFO_S)));
            if (!lists[i].empty()) {
                std::memcpy(copy, lists[i].data(), lists[i].size() * sizeof(BLURAY_STREAM_INFO_S));
            }
            programmes[i].streamNum = static_cast<int32_t>(lists[i].size());
            programmes[i].streaminfos = copy;
            ++handedOver;
        }
        return infoFails ? -1 : 0;
    };

    const auto &d = fuzz::demuxer();
    QO_HANDLE h = 0;
    QO_FUZZ_CHECK(d.fmt_open("bluray:/fuzz/catalogue?playlist=1", &kTable, &h) == 0);
    QO_S32 found = d.fmt_find_stream(h, nullptr);
    bool bridgeWorks = !countFails && count > 0 && !infoFails;
    QO_FUZZ_CHECK(found == (bridgeWorks ? 0 : -1));

    QO_FORMAT_FILE_INFO_S info;
    QO_FUZZ_CHECK(d.fmt_getinfo(h, &info) == 0);
    QO_FUZZ_CHECK(info.u32ProgramNum <= 5);
    if (found == 0) {
        QO_FUZZ_CHECK(info.u32ProgramNum == static_cast<QO_U32>(count < 5 ? count : 5));
    }
    for (QO_U32 p = 0; p < info.u32ProgramNum; ++p) {
        const QO_FORMAT_PROGRAM_INFO_S &programme = info.astProgramInfo[p];
        QO_FUZZ_CHECK(programme.u32AudStreamNum <= 32);
        QO_FUZZ_CHECK(programme.u32SubTitleNum <= 32);
        for (QO_U32 a = 0; a < programme.u32AudStreamNum && a < 32; ++a) {
            QO_FUZZ_CHECK(
                terminated(programme.astAudStream[a].aszAudLang, sizeof programme.astAudStream[a].aszAudLang));
        }
        for (QO_U32 s = 0; s < programme.u32SubTitleNum && s < 32; ++s) {
            QO_FUZZ_CHECK(
                terminated(programme.astSubTitle[s].aszSubTitleName, sizeof programme.astSubTitle[s].aszSubTitleName));
        }
        const QO_FORMAT_VID_INFO_S &video = programme.stVidStream;
        QO_FUZZ_CHECK(video.s32StreamIndex >= -1 && video.s32StreamIndex <= 0xFFFF);
        // Only programme 0's VC-1 video carries extradata, 8 bytes in the handle.
        QO_FUZZ_CHECK(video.pu8Extradata == nullptr || (p == 0 && video.u32ExtradataSize == 8));
    }
    QO_FUZZ_CHECK(d.fmt_close(h) == 0);
    QO_FUZZ_CHECK(disc.ledger().discsOpen() == 0 && disc.ledger().titleInfosOut() == 0 &&
                  disc.ledger().problems().empty());
    (void)handedOver; // every list handed over is freed: the leak checker sees any that is not
    return 0;
}
