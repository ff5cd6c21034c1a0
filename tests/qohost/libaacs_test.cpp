// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost with Debian's libaacs itself, on discs encrypted as real AACS discs
// are: with the disc's unit keys in KEYDB.cfg the folder, a symbolic link
// and the image play what bd_splice writes with the same KEYDB.cfg; every
// way the keys fail ends info, list and play on the undecryptable code with
// one line of qohost's that gives the reason and the disc ID. libaacs
// writes lines of its own to standard error ("file.c:LINE: message"),
// which no setting of libaacs 0.11 turns off from here: they are left out
// before qohost's lines are counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "aacs_disc.h"
#include "file_bytes.h"
#include "guard_disc.h"
#include "process_runner.h"
#include "test_discs.h"
#include "test_name.h"

namespace {

namespace fs = std::filesystem;
using namespace qohost_test;

using qo_aacs::KeyCase;

constexpr int kUndecryptable = 16;

// qohost's own lines: libaacs's "file.c:LINE: message" lines left out.
std::vector<std::string> qohostLines(const std::string &err)
{
    static const std::regex libraryLine(R"(^[A-Za-z0-9_]+\.c:[0-9]+: .*)");
    std::vector<std::string> kept;
    for (const std::string &line : lines(err)) {
        if (!std::regex_match(line, libraryLine)) {
            kept.push_back(line);
        }
    }
    return kept;
}

class QohostLibaacs : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override
    {
        if (!qo_aacs::libaacsInstalled()) {
            GTEST_SKIP() << "Debian's libaacs0 is not installed";
        }
        scratch = scratchFolder("libaacs-" + qo_test::testName(GetParam().name));
        home = std::make_unique<qo_aacs::LibaacsHome>(scratch);
        disc = scratch / "disc";
        fs::copy(presetDisc("basic"), disc, fs::copy_options::recursive);
        const KeyCase &c = GetParam();
        qo_aacs::EncryptedDisc encrypted = qo_aacs::encryptForLibaacs(disc, c.layout);
        discId = qo_aacs::discIdText(encrypted.discId);
        qo_aacs::writeKeysFor(*home, encrypted, c.keys, c.wrongKey);
    }
    void TearDown() override
    {
        home.reset();
        if (!scratch.empty()) {
            fs::remove_all(scratch);
        }
    }

    fs::path scratch, disc;
    std::unique_ptr<qo_aacs::LibaacsHome> home;
    std::string discId;
};

TEST_P(QohostLibaacs, PlaysAsBdSpliceOrEndsOnTheUndecryptableCode)
{
    const KeyCase &c = GetParam();
    const unsigned playlist = truthOf(disc).playlists.front().number;
    fs::path image = scratch / "disc.iso";
    std::vector<fs::path> forms = {disc, scratch / "link"};
    fs::create_directory_symlink(disc, forms.back());
    if (guard_test::writeImage(disc, image)) {
        forms.push_back(image);
    }
    if (c.refusal == nullptr) {
        if (!haveProgram("bd_splice")) {
            GTEST_SKIP() << "bd_splice (libbluray-bin) is not installed";
        }
        fs::path spliced = scratch / "spliced.m2ts";
        ProcessOutput splice =
            runProgram({"bd_splice", "-p", std::to_string(playlist), disc.string(), spliced.string()});
        ASSERT_EQ(splice.exitCode, 0) << splice.err;
        const std::string expected = qo_test::fileText(spliced);
        ASSERT_FALSE(expected.empty());
        for (const fs::path &form : forms) {
            SCOPED_TRACE(form.string());
            fs::path played = scratch / "played.m2ts";
            ProcessOutput play = runQohost({"play", locatorOf(form, int(playlist)), "-o", played.string()});
            ASSERT_EQ(play.exitCode, 0) << play.err;
            EXPECT_TRUE(qo_test::fileText(played) == expected) << "qohost's title differs from bd_splice's";
        }
        return;
    }
    for (const fs::path &form : forms) {
        for (const std::vector<std::string> &command :
             {std::vector<std::string>{"info", locatorOf(form)},
              {"--json", "list", locatorOf(form)},
              {"play", locatorOf(form), "-o", (scratch / "played.m2ts").string()}}) {
            SCOPED_TRACE(form.string() + " " + command.front());
            ProcessOutput run = runQohost(command);
            EXPECT_EQ(run.exitCode, kUndecryptable) << run.err;
            std::vector<std::string> said = qohostLines(run.err);
            ASSERT_EQ(said.size(), 1u) << run.err;
            EXPECT_NE(said[0].find("is encrypted and cannot be decrypted: " + std::string(c.qohostReason)),
                      std::string::npos)
                << said[0];
            EXPECT_NE(said[0].find("(disc ID " + discId + ")"), std::string::npos) << said[0];
            EXPECT_NE(said[0].find(home->configHome().string() + "/aacs/"), std::string::npos) << said[0];
            if (form == disc && command.front() == "info") {
                std::printf("[ libaacs ] %s: %s\n", c.name, said[0].c_str());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QohostLibaacs, ::testing::ValuesIn(qo_aacs::kKeyCases),
                         [](const auto &info) { return qo_test::testName(info.param.name); });

} // namespace
