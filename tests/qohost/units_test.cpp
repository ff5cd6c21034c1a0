// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost's own parsing: times and PIDs on the command line, the command
// line as a whole, the locator, and the PES header at the start of a seek
// frame. The plug-in is not involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bdmv_units.h"
#include "exit_codes.h"
#include "locator.h"
#include "options.h"
#include "pes_header.h"
#include "progress.h"
#include "text_format.h"
#include "title_map.h"

namespace {

using namespace qohost;

TEST(QohostTime, ParsesSecondsMinutesAndHours)
{
    struct Case {
        const char *text;
        std::optional<int64_t> ms;
    };
    // Fields count from the right: "1:30" is 1 * 60 + 30 = 90 s, and "0:01:30.250" adds a zero
    // hour. A refused text gives nullopt, not 0, since 0 is itself a valid time.
    const Case cases[] = {
        {"0", 0},
        {"90", 90000},
        {"90.5", 90500},
        {"7200", 7200000}, // plain seconds have no upper bound
        {"1.2345", 1234},  // digits past milliseconds are dropped
        {"1:30", 90000},
        {"59:59.999", 3599999},
        {"0:01:30.250", 90250},
        {"2:00:00", 7200000},
        {"1:60", std::nullopt}, // seconds under a minute field stay below 60
        {"1:60:00", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1:", std::nullopt},
        {"abc", std::nullopt},
        {"1.5x", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parseTimeMs(c.text), c.ms) << c.text;
    }
}

TEST(QohostTime, FormatsAsHoursMinutesSecondsMilliseconds)
{
    EXPECT_EQ(formatTimeMs(0), "0:00:00.000");
    EXPECT_EQ(formatTimeMs(90250), "0:01:30.250");
    // Hours grow past one digit without padding, while minutes and seconds keep two digits and
    // milliseconds three.
    EXPECT_EQ(formatTimeMs(36000000 + 4), "10:00:00.004");
    EXPECT_EQ(formatTimeMs(-40), "-0:00:00.040");
}

TEST(QohostTime, LabelsALandingWithItsDistanceFromTheAskedTime)
{
    // The second argument is landing minus asked time: 60065 with -435 means 60500 ms was asked
    // for. The label uses the minus sign U+2212, unlike formatTimeMs, which writes a plain hyphen.
    EXPECT_EQ(landingLabel(60065, -435), "landed 1:00.065, \u2212"
                                         "435 ms");
    EXPECT_EQ(landingLabel(90095, 95), "landed 1:30.095, +95 ms");
    EXPECT_EQ(landingLabel(10000, 0), "landed 0:10.000, +0 ms");
    // The short form leaves out the hour field while it is zero, as in the labels above; 3723004
    // ms is 1 h, 2 min, 3 s and 4 ms, so here it appears.
    EXPECT_EQ(formatShortTimeMs(3723004), "1:02:03.004");
}

// Each line fits the terminal with a column to spare, at any width; the
// percentage is the last field to go.
TEST(QohostProgress, FitsTheTerminalWidth)
{
    // 700 MiB of 1 GiB is 700 / 1024 = 68.4 %. Sizes are shown in binary units but the rate in
    // decimal ones, so 812.5e6 bytes a second reads 812.5 MB/s.
    ProgressFigures figures{uint64_t(700) << 20, uint64_t(1) << 30, 812.5e6};
    for (int columns : {200, 100, 80, 60, 40, 30, 20, 12, 8, 2}) {
        std::string line = progressLine(figures, columns);
        // size() counts bytes, so this equals the columns used as long as the line stays ASCII. At
        // 2 columns a single character is left.
        EXPECT_LE(int(line.size()), columns - 1) << columns << ": " << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        // Below 12 columns even the percentage may be dropped; the width limit still holds there.
        if (columns >= 12) {
            EXPECT_NE(line.find("68.4%"), std::string::npos) << columns << ": " << line;
        }
    }
    std::string wide = progressLine(figures, 100);
    for (const char *field : {"68.4%", "700.0 MiB / 1.00 GiB", "812.5 MB/s", "left"}) {
        EXPECT_NE(wide.find(field), std::string::npos) << field << ": " << wide;
    }
    EXPECT_EQ(progressLine(figures, 40).find("MB/s"), std::string::npos) << "the rate goes on a narrow terminal";
}

TEST(QohostFrameRate, ShowsTheDecimalDigitsAsWritten)
{
    // The second argument is the fraction's digits as an integer, not thousandths: 97 gives ".97",
    // not ".097", and 0 gives no fraction at all.
    EXPECT_EQ(formatFps(23, 976), "23.976");
    EXPECT_EQ(formatFps(29, 97), "29.97");
    EXPECT_EQ(formatFps(24, 0), "24");
}

TEST(QohostPid, AcceptsDecimalAndHexWithinThirteenBits)
{
    // Thirteen bits end at 0x1FFF = 8191, so 0x2000 and 8192, the same number in both notations,
    // are the first values refused.
    EXPECT_EQ(parsePid("4113"), 4113);
    EXPECT_EQ(parsePid("0x1011"), 0x1011);
    EXPECT_EQ(parsePid("0X1fff"), 0x1FFF);
    for (const char *bad : {"0x2000", "8192", "-1", "0x", "12a", ""}) {
        EXPECT_EQ(parsePid(bad), std::nullopt) << bad;
    }
}

ExitCode usageCodeOf(const std::vector<std::string> &args)
{
    // parseOptions reports bad usage by throwing Failure, which is turned into its exit code here
    // so that a table of cases can compare it. An exception of another type passes through and
    // fails the test.
    try {
        parseOptions(args);
    } catch (const Failure &failure) {
        return failure.code();
    }
    return ExitCode::ok;
}

TEST(QohostCommandLine, RefusesBadUsage)
{
    // The rows cover missing or surplus arguments, unknown names, bad or empty values, and options
    // that the command does not take. One bad item in a list is enough: "10,x" is refused although
    // 10 is a good time.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frob", "bluray:/d"},
        {"info"},
        {"info", "bluray:/a", "bluray:/b"},
        {"info", "bluray:/d", "-o", "x"},
        {"play", "bluray:/d", "--at", "10"},
        {"seek", "bluray:/d"},
        {"seek", "bluray:/d", "--at", "10,x"},
        {"seek", "bluray:/d", "--at"},
        {"seek", "bluray:/d", "--at", "1", "--flag", "sideways"},
        {"seek", "bluray:/d", "--at", "1", "--stream", "0x2000"},
        {"info", "bluray:/d", "--bogus"},
        {"--plugin", "", "info", "bluray:/d"},
        {"list", "bluray:/d", "-o", "x"},
        {"seek", "bluray:/d", "--at", "1", "-o", "-"},
        {"play", "bluray:/d", "-o", ""},
        {"timeline", "bluray:/d"},
        {"timeline", "bluray:/d", "-o", "t.svg", "--thumbs", "s.png"},
        {"timeline", "bluray:/d", "-o", "t.svg", "--json"},
    };
    for (const auto &args : bad) {
        std::string joined;
        for (const auto &a : args) {
            joined += a + " ";
        }
        EXPECT_EQ(usageCodeOf(args), ExitCode::usage) << joined;
    }
}

TEST(QohostCommandLine, ReadsSeekOptionsInAnyOrder)
{
    // The locator stands between options, and --at is given twice: its lists are joined in the
    // order given, unsorted, so 1:00,90 and then 0:00:05.5 become 60000, 90000 and 5500 ms.
    Options options =
        parseOptions({"--plugin", "/p.so", "seek", "--at", "1:00,90", "bluray:/d?playlist=2", "--at", "0:00:05.5",
                      "--stream", "0x1100", "--flag", "backward", "-o", "out", "--thumbs", "s.png", "-v", "--json"});
    EXPECT_EQ(options.command, Command::seek);
    EXPECT_EQ(options.locator, "bluray:/d?playlist=2");
    EXPECT_EQ(options.pluginPath, "/p.so");
    EXPECT_EQ(options.seekTimesMs, (std::vector<int64_t>{60000, 90000, 5500}));
    EXPECT_EQ(options.streamPid, 0x1100);
    EXPECT_EQ(options.seekFlag, QO_FORMAT_AVSEEK_FLAG_BACKWARD);
    EXPECT_EQ(options.output, "out");
    EXPECT_EQ(options.thumbs, "s.png");
    EXPECT_TRUE(options.verbose);
    EXPECT_TRUE(options.json);
    // A --help after a complete, valid command still replaces that command, so nothing would be
    // played.
    EXPECT_EQ(parseOptions({"play", "bluray:/d", "--help"}).command, Command::help);
}

// Help for one command (COMMAND --help, help COMMAND) or for all; --version
// wherever it stands, with the plug-in it is to report on.
TEST(QohostOptions, ReadsHelpTopicsAndVersion)
{
    struct Case {
        std::vector<std::string> args;
        Command command;
        std::optional<Command> topic;
    };
    // With --help the topic is the command already read before it: "info --help" has one, "--help
    // info" has none. The word help works the other way and takes its topic from what follows.
    const Case cases[] = {
        {{"--help"}, Command::help, std::nullopt},
        {{"--help", "info"}, Command::help, std::nullopt},
        {{"info", "--help"}, Command::help, Command::info},
        {{"seek", "bluray:/d", "-h"}, Command::help, Command::seek},
        {{"help", "timeline"}, Command::help, Command::timeline},
        {{"help"}, Command::help, std::nullopt},
        {{"--version"}, Command::version, std::nullopt},
        {{"info", "bluray:/d", "--version"}, Command::version, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.front());
        Options options = parseOptions(c.args);
        EXPECT_EQ(options.command, c.command);
        EXPECT_EQ(options.helpTopic, c.topic);
    }
    EXPECT_EQ(parseOptions({"--version", "--plugin", "/p.so"}).pluginPath, "/p.so");
    // Each command's help is its own: its usage line, not the others'.
    for (Command command : {Command::info, Command::list, Command::play, Command::seek, Command::timeline}) {
        // The "commands:" list belongs to the general help alone, so finding it here would mean
        // that the topic was ignored; the exit codes are repeated for each of these commands.
        std::string text = helpText(command);
        EXPECT_EQ(text.find("commands:"), std::string::npos);
        EXPECT_NE(text.find("exit codes:"), std::string::npos);
    }
    EXPECT_NE(helpText(std::nullopt).find("commands:"), std::string::npos);
}

TEST(QohostLocator, ReadsPathAndPlaylistAsThePluginDoes)
{
    struct Case {
        const char *text;
        bool bluray;
        const char *path;
        int32_t playlist;
    };
    // The scheme must be lower case and start at the first character. A playlist of -1 stands for
    // none given, which is also the result for a playlist key without a value. An empty path is
    // still a locator.
    const Case cases[] = {
        {"bluray:/mnt/disc?playlist=800", true, "/mnt/disc", 800},
        {"bluray:/mnt/disc", true, "/mnt/disc", -1},
        {"bluray:/mnt/disc?angle=1&playlist=7", true, "/mnt/disc", 7},
        {"bluray:/mnt/disc?playlist", true, "/mnt/disc", -1},
        {"bluray:", true, "", -1},
        {"BLURAY:/mnt/disc", false, "", -1},
        {" bluray:/mnt/disc", false, "", -1},
    };
    for (const Case &c : cases) {
        auto locator = parseLocator(c.text);
        // ASSERT ends the test on a mismatch. For a text that is not a bluray locator there is
        // nothing to compare, so the path and playlist in those rows are placeholders.
        ASSERT_EQ(locator.has_value(), c.bluray) << c.text;
        if (locator) {
            EXPECT_EQ(locator->path, c.path) << c.text;
            EXPECT_EQ(locator->playlist, c.playlist) << c.text;
        }
    }
    // A number of more than five digits' magnitude, of either sign, is the
    // plug-in's refusal; the path is still read.
    for (const char *text : {"bluray:/mnt/disc?playlist=100000", "bluray:/mnt/disc?playlist=-100000"}) {
        auto refused = parseLocator(text);
        ASSERT_TRUE(refused) << text;
        EXPECT_TRUE(refused->playlistRefused) << text;
        EXPECT_EQ(refused->path, "/mnt/disc") << text;
    }
    // 99999 is the largest magnitude accepted, so this negative number is not refused, while
    // 100000 above is.
    EXPECT_FALSE(parseLocator("bluray:/mnt/disc?playlist=-99999")->playlistRefused);
}

// One source packet whose transport packet starts a PES of `pid`.
std::array<uint8_t, bdmv::kSourcePacketSize> pesStartPacket(uint16_t pid, uint8_t adaptationLength, uint8_t ptsDtsFlags,
                                                            uint64_t pts, uint64_t dts)
{
    // The array starts as zeros, and the code below relies on it: the first two bytes of the PES
    // start code and the PES length are never written.
    std::array<uint8_t, bdmv::kSourcePacketSize> packet{};
    uint8_t *ts = packet.data() + bdmv::kSourcePacketHeaderSize;
    ts[0] = bdmv::kSyncByte;
    // 0x40 is the payload unit start indicator, and the PID's upper five bits share its byte: PID
    // 0x1011 gives 0x50, 0x11.
    ts[1] = uint8_t(0x40 | (pid >> 8));
    ts[2] = uint8_t(pid);
    size_t at = 4;
    if (adaptationLength > 0) {
        // 0x30 announces an adaptation field followed by payload, 0x10 payload alone. The field's
        // length byte does not count itself, hence the extra 1: length 7 moves the PES from byte 4
        // to byte 12.
        ts[3] = 0x30;
        ts[4] = adaptationLength;
        at += 1 + adaptationLength;
    } else {
        ts[3] = 0x10;
    }
    // Spreads a 33-bit time stamp over five bytes as 3, 15 and 15 bits, with a marker bit set
    // after each group. `marker` fills the top four bits of the first byte: 2 for a PTS alone, 3
    // for a PTS with a DTS behind it, 1 for that DTS.
    auto stamp = [](uint8_t *p, uint8_t marker, uint64_t value) {
        p[0] = uint8_t(marker << 4 | ((value >> 29) & 0x0E) | 1);
        p[1] = uint8_t(value >> 22);
        p[2] = uint8_t(((value >> 14) & 0xFE) | 1);
        p[3] = uint8_t(value >> 7);
        p[4] = uint8_t(((value << 1) & 0xFE) | 1);
    };
    uint8_t *pes = ts + at;
    pes[2] = 1;
    pes[3] = 0xE0;
    pes[6] = 0x80;
    // Flags 2 mean a PTS, 3 a PTS and a DTS, 0 neither. With 0 the header length is still 5 and
    // stamp bytes are still written, so a reader must go by the flags and not by the length.
    pes[7] = uint8_t(ptsDtsFlags << 6);
    pes[8] = ptsDtsFlags == 3 ? 10 : 5;
    stamp(pes + 9, ptsDtsFlags, pts);
    if (ptsDtsFlags == 3) {
        stamp(pes + 14, 1, dts);
    }
    return packet;
}

TEST(QohostPesHeader, ReadsPtsAndDtsBehindAnyAdaptationField)
{
    // With all bits set, a bit lost or misplaced at one of the stamp's group borders changes the
    // value read back.
    const uint64_t bigPts = (uint64_t(1) << 33) - 1; // every one of the 33 bits set
    auto plain = pesStartPacket(0x1011, 0, 2, 9641760, 0);
    auto start = firstPesStart(plain);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->pid, 0x1011);
    EXPECT_EQ(start->streamId, 0xE0);
    EXPECT_EQ(start->pts, 9641760u);
    EXPECT_FALSE(start->dts);

    auto adapted = pesStartPacket(0x1100, 7, 3, bigPts, 123456789);
    start = firstPesStart(adapted);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->pts, bigPts);
    EXPECT_EQ(start->dts, 123456789u);
}

TEST(QohostPesHeader, FindsNoneWhereNoPesStarts)
{
    // Each packet below is a valid one with one thing broken. Indexes count from the source
    // packet's start, four bytes ahead of the transport packet, so [5] is ts[1] and [7] is ts[3].
    auto noStart = pesStartPacket(0x1011, 0, 2, 1000, 0);
    noStart[5] &= ~0x40; // payload unit start indicator cleared
    auto badSync = pesStartPacket(0x1011, 0, 2, 1000, 0);
    badSync[4] = 0x00;
    auto noCode = pesStartPacket(0x1011, 0, 2, 1000, 0);
    noCode[10] = 0x02; // 00 00 02: no start code
    auto onlyAdaptation = pesStartPacket(0x1011, 0, 2, 1000, 0);
    // 0x20 means an adaptation field and no payload, so the PES bytes that still follow must not
    // be read as a PES.
    onlyAdaptation[7] = 0x20;
    auto fillsPacket = pesStartPacket(0x1011, 0, 2, 1000, 0);
    fillsPacket[7] = 0x30; // an adaptation field so long that no PES header fits behind it
    // The payload would start at 4 + 1 + 180 = 185 of the transport packet's 188 bytes, which
    // leaves three bytes, too few even for the start code and stream id.
    fillsPacket[8] = 180;
    for (const auto *packet : {&noStart, &badSync, &noCode, &onlyAdaptation, &fillsPacket}) {
        EXPECT_FALSE(firstPesStart(*packet));
    }
    EXPECT_FALSE(firstPesStart(std::span<const uint8_t>(noStart.data(), 191)));

    auto noPts = pesStartPacket(0x1011, 0, 0, 0, 0);
    auto start = firstPesStart(noPts);
    // A PES without a time stamp still counts as a start; its pts is just empty.
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->pts);
}

// A continuation packet of `pid` whose payload is all `fill`.
std::array<uint8_t, bdmv::kSourcePacketSize> bodyPacket(uint16_t pid, uint8_t fill)
{
    std::array<uint8_t, bdmv::kSourcePacketSize> packet{};
    // The start indicator stays clear, which makes this a continuation. The payload begins at byte
    // 8, behind the 4-byte source and 4-byte transport headers, and is 184 bytes long.
    packet[4] = bdmv::kSyncByte;
    packet[5] = uint8_t(pid >> 8);
    packet[6] = uint8_t(pid);
    packet[7] = 0x10;
    std::fill(packet.begin() + 8, packet.end(), fill);
    return packet;
}

TEST(QohostPesHeader, TakesTheFirstPesPayloadOfTheFramesStream)
{
    auto head = pesStartPacket(0x1011, 0, 2, 1000, 0);
    // 192 - 22 = 170 bytes: the source header, the transport header, the fixed part of the PES
    // header and the PTS come first. The fill below starts at 22 for the same reason.
    const size_t headPayload = bdmv::kSourcePacketSize - (4 + 4 + 9 + 5); // behind the TS and PES headers
    std::fill(head.begin() + 22, head.end(), 0xAA);
    std::vector<uint8_t> frame;
    // 0xCC is on another PID, and 0xDD follows a second PES start on the same PID, so the result
    // must be the 170 bytes of 0xAA and then 184 of 0xBB.
    for (const auto &packet : {head, bodyPacket(0x1100, 0xCC), bodyPacket(0x1011, 0xBB),
                               pesStartPacket(0x1011, 0, 2, 5000, 0), bodyPacket(0x1011, 0xDD)}) {
        frame.insert(frame.end(), packet.begin(), packet.end());
    }
    std::vector<uint8_t> expected(headPayload, 0xAA);
    expected.insert(expected.end(), 184, 0xBB);
    EXPECT_EQ(firstPesPayload(frame), expected) << "other PIDs and the next PES are left out";

    // Clears the start indicator of the first packet. The fourth packet still starts a PES on the
    // same PID, so the empty result shows that a later start is not taken instead.
    frame[5] &= ~0x40;
    EXPECT_TRUE(firstPesPayload(frame).empty()) << "no PES starts the frame";
}

TEST(QohostTitleMap, PlacesPtsOnTheTitleTimeLineByClip)
{
    constexpr int64_t kSecond = bdmv::kClockHz;
    constexpr uint64_t kPacket = bdmv::kSourcePacketSize;
    // Two clips of 100 packets: the first from byte 0, PTS 10 s at title
    // time 0; the second behind it, PTS 1 s at title time 2 s.
    TitleMap map(1, {{0, 100 * kPacket, 0, 10 * kSecond}, {100 * kPacket, 200 * kPacket, 2 * kSecond, kSecond}});
    EXPECT_EQ(map.titleTicks(0, 10 * kSecond), 0);
    EXPECT_EQ(map.titleTicks(kPacket, 11 * kSecond), kSecond);
    // The difference is signed: a PTS slightly before the clip's start gives a small negative
    // time, not one almost 2^33 ticks ahead.
    EXPECT_EQ(map.titleTicks(kPacket, 10 * kSecond - 900), -900); // before the in time
    // The end byte is exclusive, so byte 100 * kPacket already belongs to the second clip: 2 + (1
    // - 1) = 2 s. The last byte of that clip still maps, and the one after it gives nullopt.
    EXPECT_EQ(map.titleTicks(100 * kPacket, kSecond), 2 * kSecond);
    EXPECT_EQ(map.titleTicks(200 * kPacket - 1, 2 * kSecond), 3 * kSecond);
    EXPECT_EQ(map.titleTicks(200 * kPacket, 2 * kSecond), std::nullopt);
    // A PTS that wrapped past 2^33 still lands just after the in time.
    TitleMap wrapping(1, {{0, 100 * kPacket, 0, (uint64_t(1) << 33) - kSecond}});
    // The clip starts one second before the 33-bit counter wraps and the PTS is one second after
    // it, so the difference modulo 2^33 is 2 s.
    EXPECT_EQ(wrapping.titleTicks(0, kSecond), 2 * kSecond);
}

} // namespace
