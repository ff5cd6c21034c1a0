// SPDX-License-Identifier: LGPL-2.1-or-later
// Discs encrypted as real AACS discs are, through the plug-in with Debian's
// libaacs itself (loaded by libbluray, on both targets): with the disc's
// unit keys in KEYDB.cfg the folder, a symbolic link and the image play the
// bytes libbluray alone delivers, and ffmpeg decodes them; every way the
// keys fail is refused at open with one line that names AACS, the cause and
// the disc ID, and no unit that did not decrypt reaches the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "aacs_disc.h"
#include "guard_disc.h"
#include "playable_preset.h"
#include "loaded_plugin.h"
#include "session.h"
#include "stdout_capture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

using EnableFn = void (*)(QO_BOOL);

using Form = guard_test::DiscForm;

using qo_aacs::KeyCase;
using qo_aacs::Keys;

class RealLibaacs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qo_aacs::libaacsInstalled()) {
            GTEST_SKIP() << "Debian's libaacs0 is not installed";
        }
        qo_test::plugin();
        folder = std::make_unique<qo_test::TempFolder>("qo-real-aacs");
        root = folder->path();
        plain = root / "plain";
        mkdisc::writeDisc(guard_test::twoTitles(false), plain);
        home = std::make_unique<qo_aacs::LibaacsHome>(root);
    }
    // The disc the cases copy: one whose pictures ffmpeg decodes where
    // ffmpeg runs (the x86-64 build), else the two titles.
    void usePlayableDisc()
    {
        if (!QO_RUNS_HOST_TOOLS || std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
            return;
        }
        plain = root / "playable";
        mkdisc::Truth truth = mkdisc::writePlayablePreset(plain, false, {.picture = "160x90"});
        playlist = truth.playlists.front().number;
        playable = true;
    }
    void TearDown() override
    {
        home.reset();
        folder.reset();
    }

    // The disc encrypted by the case's layout, KEYDB.cfg written as the
    // case says; the disc in the form asked for.
    std::string prepare(const KeyCase &c, const std::string &name, Form form)
    {
        fs::path disc = root / name;
        fs::copy(plain, disc, fs::copy_options::recursive);
        qo_aacs::EncryptedDisc encrypted = qo_aacs::encryptForLibaacs(disc, c.layout);
        discId = qo_aacs::discIdText(encrypted.discId);
        qo_aacs::writeKeysFor(*home, encrypted, c.keys, c.wrongKey);
        return guard_test::discPathAs(disc, form);
    }

    std::unique_ptr<qo_test::TempFolder> folder;
    fs::path root, plain;
    std::unique_ptr<qo_aacs::LibaacsHome> home;
    std::string discId;
    unsigned playlist = 1;
    bool playable = false;
};

// Playlist 1 of the disc at path through the plug-in, its bytes kept, with
// the plug-in's diagnostics on and caught in *reports.
guard_test::Session playReported(const std::string &path, std::string *reports)
{
    auto enable = qo_test::exported<EnableFn>("PLAYER_DBG_Enable");
    enable(QO_TRUE);
    qo_test::StdoutCapture capture;
    guard_test::Session s = guard_test::playThroughPlugin("bluray:" + path + "?playlist=1", true);
    *reports = capture.finish();
    enable(QO_FALSE);
    return s;
}

// What ffmpeg says when it decodes the title: nothing when all is well.
std::string ffmpegComplaints(const fs::path &title)
{
    std::string complaints;
    std::string command = "ffmpeg -nostdin -v error -i '" + title.string() + "' -f null - 2>&1";
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p) != nullptr) {
            complaints += buffer;
        }
        if (pclose(p) != 0) {
            complaints += "(ffmpeg failed)";
        }
    }
    return complaints;
}

TEST_F(RealLibaacs, TheRightKeysPlayTheTitleAsLibblurayAloneAndFfmpegDecodesIt)
{
    usePlayableDisc();
    const std::vector<unsigned char> plainTitle = guard_test::playWithLibbluray(plain.string(), playlist);
    ASSERT_FALSE(plainTitle.empty());
    const std::string options = "?playlist=" + std::to_string(playlist);
    int n = 0;
    for (const KeyCase &c : qo_aacs::kKeyCases) {
        if (c.refusal != nullptr) {
            continue;
        }
        for (Form form : {Form::Folder, Form::SymbolicLink, Form::Image}) {
            SCOPED_TRACE(std::string(c.name) + ", form " + std::to_string(int(form)));
            std::string path = prepare(c, "disc" + std::to_string(n++), form);
            if (path.empty()) {
                continue; // no genisoimage here
            }
            std::vector<unsigned char> alone = guard_test::playWithLibbluray(path, playlist);
            ASSERT_TRUE(alone == plainTitle) << "libbluray and libaacs alone do not decrypt this disc";
            guard_test::Session s = guard_test::playThroughPlugin("bluray:" + path + options, true);
            ASSERT_EQ(s.findStream, 0) << "the plug-in refused a disc libaacs decrypts";
            EXPECT_EQ(s.problem, "");
            EXPECT_TRUE(s.ended);
            EXPECT_TRUE(s.played == alone) << "bytes differ from libbluray's";
            if (playable) {
                fs::path title = root / "played.m2ts";
                std::ofstream(title, std::ios::binary)
                    .write(reinterpret_cast<const char *>(s.played.data()), std::streamsize(s.played.size()));
                EXPECT_EQ(ffmpegComplaints(title), "") << "ffmpeg does not decode the played title";
            }
        }
    }
}

TEST_F(RealLibaacs, EveryWayTheKeysFailIsRefusedAtOpenWithTheDiscId)
{
    int n = 0;
    for (const KeyCase &c : qo_aacs::kKeyCases) {
        if (c.refusal == nullptr) {
            continue;
        }
        for (Form form : {Form::Folder, Form::Image}) {
            SCOPED_TRACE(std::string(c.name) + ", form " + std::to_string(int(form)));
            std::string path = prepare(c, "refused" + std::to_string(n++), form);
            if (path.empty()) {
                continue;
            }
            std::string reports;
            guard_test::Session s = playReported(path, &reports);
            EXPECT_EQ(s.findStream, -1);
            EXPECT_TRUE(s.played.empty());
            std::string line = "refused " + path + ": " + c.refusal;
            EXPECT_NE(reports.find(line), std::string::npos) << reports;
            EXPECT_NE(reports.find("disc ID " + discId), std::string::npos) << reports;
            EXPECT_NE(reports.find("KEYDB.cfg in " + home->configHome().string() + "/aacs/"), std::string::npos)
                << reports;
            std::printf("[ libaacs ] %s: %s\n", c.name, reports.substr(reports.find("refused ")).c_str());
        }
    }
}

// libaacs "decrypts" a unit that its key does not fit, and libbluray hands
// it on: the plug-in skips it, as libbluray skips a unit it cannot read,
// reports it once with its position, and plays the rest.
TEST_F(RealLibaacs, AUnitThatDoesNotDecryptIsSkippedAndReportedOnce)
{
    constexpr int64_t kStray = 5;
    const KeyCase stray{"one-stray-unit", {.strayUnit = kStray}, Keys::Right};
    std::string path = prepare(stray, "stray", Form::Folder);
    std::vector<unsigned char> alone = guard_test::playWithLibbluray(path, 1);
    ASSERT_FALSE(alone.empty());
    std::string reports;
    guard_test::Session s = playReported(path, &reports);
    ASSERT_EQ(s.findStream, 0) << reports;
    EXPECT_EQ(s.problem, "");
    EXPECT_TRUE(s.ended);
    ASSERT_EQ(s.played.size() % 6144, 0u);
    for (size_t at = 0; at < s.played.size(); at += 6144) {
        for (size_t packet = 0; packet < 6144; packet += 192) {
            ASSERT_EQ(s.played[at + packet + 4], 0x47) << "an undecrypted unit reached the host at byte " << at;
        }
    }
    // Clip 1 opens the title: the plain title without the stray unit. libbluray
    // alone hands the stray unit on, scrambled.
    const size_t strayAt = size_t(kStray) * 6144;
    std::vector<unsigned char> expected = guard_test::playWithLibbluray(plain.string(), 1);
    ASSERT_GT(expected.size(), strayAt + 6144);
    EXPECT_EQ(alone.size(), expected.size());
    EXPECT_NE(alone[strayAt + 192 + 4], 0x47);
    expected.erase(expected.begin() + std::ptrdiff_t(strayAt), expected.begin() + std::ptrdiff_t(strayAt + 6144));
    EXPECT_TRUE(s.played == expected) << "the plug-in played " << s.played.size()
                                      << " bytes, the plain title less one unit " << expected.size();
    const std::string report = "00001.m2ts: the unit at byte " + std::to_string(strayAt) + " does not decrypt: skipped";
    size_t first = reports.find(report);
    ASSERT_NE(first, std::string::npos) << reports;
    EXPECT_EQ(reports.find(report, first + 1), std::string::npos) << "reported more than once: " << reports;
}

} // namespace
