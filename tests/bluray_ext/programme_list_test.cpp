// SPDX-License-Identifier: LGPL-2.1-or-later
// _bluray_getprogramnum and _bluray_getinfo_clpi on generated discs: the
// programmes and streams of the selected title's first play item clip,
// exactly as the generator wrote them into its clip information.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bdmv_stream_attributes.h"
#include "bluray_info.h"
#include "generated_disc.h"
#include "loaded_plugin.h"
#include "qo_bluray_ext.h"

namespace {

using ext_test::Disc;
using ext_test::GeneratedDisc;

// The caller's side of _bluray_getinfo_clpi: room for `room` records,
// zeroed, followed by guard bytes; frees whatever arrays it received.
class ProgrammeArray {
public:
    static constexpr int kGuardRecords = 4;
    static constexpr unsigned char kGuard = 0xA5;

    explicit ProgrammeArray(int room) : room_(room), records_(room + kGuardRecords)
    {
        std::memset(records_.data() + room_, kGuard, kGuardRecords * sizeof(BLURAY_PROGRAMME_INFO_S));
    }
    ~ProgrammeArray()
    {
        for (int i = 0; i < room_; ++i) {
            std::free(records_[i].streaminfos);
        }
    }

    BLURAY_PROGRAMME_INFO_S *data() { return records_.data(); }
    const BLURAY_PROGRAMME_INFO_S &operator[](int i) const { return records_[i]; }

    bool guardIntact() const
    {
        auto bytes = reinterpret_cast<const unsigned char *>(records_.data() + room_);
        for (size_t i = 0; i < kGuardRecords * sizeof(BLURAY_PROGRAMME_INFO_S); ++i) {
            if (bytes[i] != kGuard) {
                return false;
            }
        }
        return true;
    }

private:
    int room_;
    std::vector<BLURAY_PROGRAMME_INFO_S> records_;
};

void expectProgramme(const mkdisc::ProgrammeTruth &truth, const BLURAY_PROGRAMME_INFO_S &got, const std::string &where)
{
    ASSERT_EQ(got.streamNum, static_cast<int32_t>(truth.streams.size())) << where;
    ASSERT_NE(got.streaminfos, nullptr) << where;
    for (size_t j = 0; j < truth.streams.size(); ++j) {
        const mkdisc::StreamAttributes &want = truth.streams[j];
        const BLURAY_STREAM_INFO_S &s = got.streaminfos[j];
        const std::string at = where + ", stream " + std::to_string(j);
        EXPECT_EQ(s.pid, want.pid) << at;
        EXPECT_EQ(s.coding_type, want.codingType) << at;
        EXPECT_EQ(s.format, want.format) << at;
        EXPECT_EQ(s.rate, want.rate) << at;
        EXPECT_EQ(s.aspect, want.aspect) << at;
        EXPECT_EQ(s.oc_flag, want.ocFlag) << at;
        EXPECT_EQ(s.char_code, want.charCode) << at;
        EXPECT_EQ(std::string(s.lang, strnlen(s.lang, sizeof s.lang)), want.lang) << at;
        EXPECT_EQ(s.lang[3], '\0') << at;
    }
}

// Fills the caller's array the way the catalogue does and checks every
// programme against the clip's truth.
void expectListedAs(BLURAY *bd, const mkdisc::ClipTruth &clip)
{
    int32_t count = -1;
    ASSERT_EQ(_bluray_getprogramnum(bd, &count), 0);
    ASSERT_EQ(count, static_cast<int32_t>(clip.programmes.size()));
    const int room = std::min(count, BLURAY_MAX_PROGRAMMES);
    ProgrammeArray programmes(room);
    ASSERT_GE(_bluray_getinfo_clpi(bd, programmes.data()), 0);
    EXPECT_TRUE(programmes.guardIntact()) << "written beyond " << room << " records";
    for (int i = 0; i < room; ++i) {
        expectProgramme(clip.programmes[i], programmes[i],
                        "clip " + std::to_string(clip.number) + ", programme " + std::to_string(i));
    }
}

mkdisc::StreamDesc stream(uint16_t pid, uint8_t coding, uint8_t format, uint8_t rate, std::string lang = "")
{
    mkdisc::StreamDesc s;
    s.pid = pid;
    s.codingType = coding;
    s.format = format;
    s.rate = rate;
    s.lang = std::move(lang);
    if (coding != 0x1B && coding != 0x02 && coding != 0xEA) {
        s.pesPeriod = mkdisc::kTicksPerSecond; // keeps the clip small
        s.pesPackets = 1;
    }
    return s;
}

mkdisc::ClipDesc clip(uint32_t number, std::vector<mkdisc::ProgrammeDesc> programmes)
{
    mkdisc::ClipDesc c;
    c.number = number;
    c.duration = 20ull * mkdisc::kTicksPerSecond;
    c.programmes = std::move(programmes);
    return c;
}

mkdisc::PlaylistDesc playlist(uint32_t number, std::vector<uint32_t> clips)
{
    mkdisc::PlaylistDesc p;
    p.number = number;
    for (uint32_t c : clips) {
        p.items.push_back(mkdisc::PlayItemDesc{.clip = c});
    }
    return p;
}

// Seven programmes in one clip: more than the caller has room for.
mkdisc::DiscDesc sevenProgrammes()
{
    std::vector<mkdisc::ProgrammeDesc> programmes{
        {0x0100, {stream(0x1011, 0x1B, bdmv::video_format::k1080p, bdmv::frame_rate::k23_976)}}};
    static const char *const langs[] = {"eng", "fra", "deu", "spa", "ita", "jpn"};
    for (uint16_t i = 0; i < 6; ++i) {
        programmes.push_back(
            {uint16_t(0x0101 + i),
             {stream(uint16_t(0x1100 + i), 0x81, bdmv::audio_format::kStereo, bdmv::audio_rate::k48k, langs[i])}});
    }
    mkdisc::DiscDesc d;
    d.clips.push_back(clip(1, programmes));
    d.playlists.push_back(playlist(1, {1}));
    return d;
}

// Two clips with different streams, played in both orders.
mkdisc::DiscDesc twoDifferentClips()
{
    mkdisc::DiscDesc d;
    d.clips.push_back(
        clip(1, {{0x0100,
                  {stream(0x1011, 0x1B, bdmv::video_format::k1080p, bdmv::frame_rate::k23_976),
                   stream(0x1100, 0x81, bdmv::audio_format::kMultichannel, bdmv::audio_rate::k48k, "eng")}}}));
    d.clips.push_back(clip(2, {{0x0100,
                                {stream(0x1011, 0x02, bdmv::video_format::k1080i, bdmv::frame_rate::k25),
                                 stream(0x1100, 0x80, bdmv::audio_format::kStereo, bdmv::audio_rate::k96k, "fra"),
                                 stream(0x1200, 0x90, 0, 0, "deu")}}}));
    d.playlists.push_back(playlist(1, {1, 2}));
    d.playlists.push_back(playlist(2, {2, 1}));
    return d;
}

TEST(ExtProgrammeList, ListsEveryProgrammeAndStreamOfTheCatalogueDisc)
{
    const GeneratedDisc &disc = ext_test::presetDisc("catalogue");
    Disc bd = ext_test::openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    expectListedAs(bd.get(), disc.truth.clips.at(0));
}

TEST(ExtProgrammeList, FillsNoMoreThanFiveProgrammes)
{
    const GeneratedDisc &disc = ext_test::describedDisc("seven_programmes", sevenProgrammes);
    ASSERT_EQ(disc.truth.clips.at(0).programmes.size(), 7u);
    Disc bd = ext_test::openPlaylist(disc, 1);
    ASSERT_TRUE(bd);
    expectListedAs(bd.get(), disc.truth.clips.at(0));
}

TEST(ExtProgrammeList, ATitleOfSeveralClipsIsDescribedByItsFirstPlayItemsClip)
{
    const GeneratedDisc &disc = ext_test::describedDisc("two_clips", twoDifferentClips);
    const struct {
        uint32_t playlist;
        uint32_t firstClip;
    } cases[] = {{1, 1}, {2, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE("playlist " + std::to_string(c.playlist));
        Disc bd = ext_test::openPlaylist(disc, c.playlist);
        ASSERT_TRUE(bd);
        expectListedAs(bd.get(), disc.truth.clip(c.firstClip));
    }
}

TEST(ExtProgrammeList, FailsWithoutADiscOrASelectedTitle)
{
    const GeneratedDisc &disc = ext_test::presetDisc("catalogue");
    Disc noTitle = ext_test::openDisc(disc);
    ASSERT_TRUE(noTitle);
    Disc selected = ext_test::openPlaylist(disc, 1);
    ASSERT_TRUE(selected);

    for (BLURAY *bd : {static_cast<BLURAY *>(nullptr), noTitle.get()}) {
        SCOPED_TRACE(bd ? "no title selected" : "no disc");
        int32_t count = 12345;
        EXPECT_LT(_bluray_getprogramnum(bd, &count), 0);
        EXPECT_EQ(count, 12345);
        ProgrammeArray programmes(BLURAY_MAX_PROGRAMMES);
        EXPECT_LT(_bluray_getinfo_clpi(bd, programmes.data()), 0);
        for (int i = 0; i < BLURAY_MAX_PROGRAMMES; ++i) {
            EXPECT_EQ(programmes[i].streaminfos, nullptr);
        }
        EXPECT_TRUE(programmes.guardIntact());
    }
    EXPECT_LT(_bluray_getprogramnum(selected.get(), nullptr), 0);
    EXPECT_LT(_bluray_getinfo_clpi(selected.get(), nullptr), 0);
}

// The plug-in's own road: bluray_open selects the title, the bridge reaches
// the operations bound from this process.
TEST(ExtProgrammeList, ThePlugInsBridgeReachesTheOperations)
{
    auto open = qo_test::exported<int (*)(BLURAY_INFO_S *, const char *)>("bluray_open");
    auto invoke = qo_test::exported<int (*)(QO_HANDLE, BLURAY_INVOKE_ID_E, void *)>("bluray_invoke");
    ASSERT_TRUE(open && invoke);

    const GeneratedDisc &disc = ext_test::presetDisc("catalogue");
    auto record = static_cast<BLURAY_INFO_S *>(std::calloc(1, sizeof(BLURAY_INFO_S)));
    ASSERT_NE(record, nullptr);
    record->playlist = -1;
    ASSERT_EQ(open(record, disc.dir.c_str()), 0);

    const auto handle = static_cast<QO_HANDLE>(reinterpret_cast<uintptr_t>(record));
    int32_t count = 0;
    EXPECT_EQ(invoke(handle, BLURAY_INVOKE_GETPROGRAMMENUM, &count), 0);
    const mkdisc::ClipTruth &clip = disc.truth.clips.at(0);
    EXPECT_EQ(count, static_cast<int32_t>(clip.programmes.size()));
    {
        ProgrammeArray programmes(static_cast<int>(clip.programmes.size()));
        EXPECT_EQ(invoke(handle, BLURAY_INVOKE_GETPROGRAMMEINFO, programmes.data()), 0);
        for (size_t i = 0; i < clip.programmes.size(); ++i) {
            expectProgramme(clip.programmes[i], programmes[i], "programme " + std::to_string(i));
        }
    }
    bd_free_title_info(record->title_info);
    bd_close(record->bd);
    std::free(record);
}

} // namespace
