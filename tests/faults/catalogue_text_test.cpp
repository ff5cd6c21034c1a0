// SPDX-License-Identifier: LGPL-2.1-or-later
// Stream records that break the extension's contract must not break the
// host's records: a language code that fills all four bytes of `lang`
// without a terminator still gives the host a zero-terminated text in each
// text member ("a text member filled to its length still ends with a zero
// byte inside its array"). Found by fuzz/catalogue_fuzz.
#include <gtest/gtest.h>

#include <cstring>

#include "bdmv_stream_attributes.h"
#include "bd_double.h"
#include "loaded_plugin.h"
#include "scripted_disc.h"

namespace {

using qo_test::demuxer;
using qo_test::hostProtocol;

TEST(CatalogueTextTest, UnterminatedLanguageCodesStayInsideTheirMembers)
{
    qo_test::plugin();
    bd_double::reset();
    scripted::Title layout = scripted::featureTitle();
    using scripted::stream;
    layout.programmes = {{stream(0x1011, 0x1B, bdmv::video_format::k1080p, bdmv::frame_rate::k23_976),
                          stream(0x1100, 0x81, bdmv::audio_format::kMultichannel, bdmv::audio_rate::k48k, "eng"),
                          stream(0x1101, 0x83, bdmv::audio_format::kMultichannel, bdmv::audio_rate::k48k,
                                 "fra"), // TrueHD: its AC-3 core copies the code
                          stream(0x1200, 0x90, 0, 0, "deu")}};
    scripted::ScriptedDisc disc(layout);
    disc.install();
    // The scripted disc copies three letters and a terminator; make the
    // fourth byte a letter as a broken extension would hand it over.
    auto fill = bd_double::hooks().getInfoClpi;
    bd_double::hooks().getInfoClpi = [fill](BLURAY *bd, BLURAY_PROGRAMME_INFO_S *programmes) {
        int r = fill(bd, programmes);
        for (int32_t i = 0; i < programmes[0].streamNum; ++i) {
            programmes[0].streaminfos[i].lang[3] = 'x';
        }
        return r;
    };

    QO_HANDLE h = 0;
    ASSERT_EQ(demuxer().fmt_open("bluray:/scripted/disc?playlist=1", hostProtocol(), &h), 0);
    ASSERT_EQ(demuxer().fmt_find_stream(h, nullptr), 0);
    QO_FORMAT_FILE_INFO_S info{};
    ASSERT_EQ(demuxer().fmt_getinfo(h, &info), 0);
    const QO_FORMAT_PROGRAM_INFO_S &p = info.astProgramInfo[0];
    ASSERT_EQ(p.u32AudStreamNum, 3u); // AC-3, TrueHD, the TrueHD's AC-3 core
    for (QO_U32 a = 0; a < p.u32AudStreamNum; ++a) {
        const char *lang = p.astAudStream[a].aszAudLang;
        EXPECT_NE(std::memchr(lang, '\0', sizeof p.astAudStream[a].aszAudLang), nullptr)
            << "audio entry " << a << " (PID " << p.astAudStream[a].s32StreamIndex
            << "): aszAudLang holds no terminator";
    }
    ASSERT_EQ(p.u32SubTitleNum, 1u);
    EXPECT_NE(std::memchr(p.astSubTitle[0].aszSubTitleName, '\0', sizeof p.astSubTitle[0].aszSubTitleName), nullptr);
    EXPECT_EQ(demuxer().fmt_close(h), 0);
    EXPECT_EQ(disc.ledger().discsOpen(), 0);
    bd_double::reset();
}

} // namespace
