// SPDX-License-Identifier: LGPL-2.1-or-later
// The two probes reached through the descriptor's tables, as the host calls
// them, with the diagnostic lines they write once diagnostics are on.
#include <gtest/gtest.h>

#include <string>

#include "plugin_fixture.h"
#include "stdout_capture.h"

namespace {

// Both paths are relative to QO_SOURCE_DIR; sourceLine opens these files while the test runs, so
// the source tree must be present and match the plug-in under test.
const char kByteSource[] = "component/player/bluray/svr_bluray.cpp";
const char kDemuxer[] = "component/player/bluray/svr_bluraydec.cpp";

// Builds the full line expected from a PLAYER_REPORT call. The line number is looked up in the
// source, so edits that move the call do not break the test, but the macro and its literal message
// must share one line and occur once. The closing quote in the needle keeps a longer message with
// the same beginning from matching. The code -1 appears as 0xffffffff.
std::string report(const char *module, const char *source, const char *func, const std::string &message)
{
    const int line = sourceLine(source, "PLAYER_REPORT(\"" + message + "\"");
    return std::string("[Orvant]: [") + module + ":" + func + ":" + std::to_string(line) + "], " + message +
           ", ret 0xffffffff \n";
}

// Takes the format as spelled in the source, to find the call, and the expanded text, to form the
// output. For "url: %s " the text already ends in a space and the printer's " \n" adds another, so
// the line ends in two spaces.
std::string logLine(const char *module, const char *source, const std::string &format, const std::string &text)
{
    const int line = sourceLine(source, "PLAYER_LOG(const_cast<QO_CHAR *>(\"" + format + "\")");
    return std::string("[Orvant][") + module + ":" + std::to_string(line) + "], " + text + " \n";
}

// What the byte-source probe says about a locator.
std::string byteSourceSays(const char *url, bool accepted)
{
    // Null comes first because its row is also marked as not accepted and would otherwise get the
    // other refusal. An empty locator does get that one here, unlike in demuxerSays.
    if (url == nullptr) {
        return report("svr_bluray", kByteSource, "SVR_BLURAY_Find", "input url is null");
    }
    if (!accepted) {
        return report("svr_bluray", kByteSource, "SVR_BLURAY_Find", "not bluray protocol");
    }
    return logLine("svr_bluray", kByteSource, "use orvant bluray protocol!", "use orvant bluray protocol!");
}

// What the demuxer probe says about a locator.
std::string demuxerSays(const char *url, bool accepted)
{
    // Null and empty share one message; the null test must stay on the left, since url[0] is read
    // next.
    if (url == nullptr || url[0] == '\0') {
        return report("svr_bluraydec", kDemuxer, "BLURAY_DEMUXER_Find", "bluray url is illegal.");
    }
    if (!accepted) {
        return logLine("svr_bluraydec", kDemuxer, "URL not support: %s is not bluray",
                       std::string("URL not support: ") + url + " is not bluray");
    }
    return logLine("svr_bluraydec", kDemuxer, "url: %s ", std::string("url: ") + url + " ");
}

// A single verdict serves both probes, which return 0 for accepted and -1 for refused; only their
// messages differ.
struct ProbeCase {
    const char *url;
    bool accepted;
};

// The refused rows each miss the prefix in their own way: letter case, a leading space, no colon,
// another scheme, nothing at all. The accepted ones show that what follows the colon is not
// judged, even when it is empty or the playlist is no number.
const ProbeCase kProbeCases[] = {
    {"bluray:/mnt/disc?playlist=800", true},
    {"bluray:/mnt/disc", true},
    {"bluray:", true},
    {"bluray:relative/path?playlist=x", true},
    {"BLURAY:/mnt/disc", false},
    {"Bluray:/mnt/disc", false},
    {" bluray:/mnt/disc", false},
    {"bluray", false},
    {"bluray/mnt/disc", false},
    {"file:/mnt/disc", false},
    {"", false},
    {nullptr, false},
};

using ProbeTest = PluginTest;

TEST_F(ProbeTest, ByteSourceProbeAcceptsTheExactPrefixOnly)
{
    enableDiagnostics(QO_TRUE);
    const auto find = format().stProtocolFun.url_find;
    for (const auto &c : kProbeCases) {
        SCOPED_TRACE(c.url ? c.url : "(NULL)");
        // A new capture for each case, so the comparison covers the output of this one call.
        qo_test::StdoutCapture out;
        EXPECT_EQ(find(c.url), c.accepted ? 0 : -1);
        EXPECT_EQ(out.finish(), byteSourceSays(c.url, c.accepted));
    }
}

TEST_F(ProbeTest, DemuxerProbeAcceptsTheExactPrefixWhateverTheProtocolTable)
{
    enableDiagnostics(QO_TRUE);
    // Its function pointers are all null, so a probe that called through the table unchecked would
    // crash here.
    const QO_FORMAT_PROTOCOL_FUN_S emptyTable = {};
    const QO_FORMAT_PROTOCOL_FUN_S *tables[] = {&format().stProtocolFun, nullptr, &emptyTable};
    const auto find = format().stDemuxerFun.fmt_find;
    for (const auto *table : tables) {
        for (const auto &c : kProbeCases) {
            // A null locator is replaced before the std::string is built, because constructing one
            // from a null pointer is undefined.
            SCOPED_TRACE(std::string(c.url ? c.url : "(NULL)") + (table == nullptr       ? " with no table"
                                                                  : table == &emptyTable ? " with an empty table"
                                                                                         : ""));
            qo_test::StdoutCapture out;
            EXPECT_EQ(find(c.url, table), c.accepted ? 0 : -1);
            EXPECT_EQ(out.finish(), demuxerSays(c.url, c.accepted));
        }
    }
}

// The probes answer the same with diagnostics off, and say nothing.
TEST_F(ProbeTest, ProbesAreSilentWithDiagnosticsOff)
{
    // Diagnostics are not switched off here: the test relies on the fresh load in SetUp, and so
    // also checks that they start out off.
    const auto urlFind = format().stProtocolFun.url_find;
    const auto fmtFind = format().stDemuxerFun.fmt_find;
    for (const auto &c : kProbeCases) {
        SCOPED_TRACE(c.url ? c.url : "(NULL)");
        qo_test::StdoutCapture out;
        EXPECT_EQ(urlFind(c.url), c.accepted ? 0 : -1);
        EXPECT_EQ(fmtFind(c.url, nullptr), c.accepted ? 0 : -1);
        EXPECT_EQ(out.finish(), "");
    }
}

// The result is 1 for a match and 0 for none, the reverse of the probes' 0 and -1.
struct PrefixCase {
    const char *text;
    const char *prefix;
    int result;
    const char *rest; // where av_strstart leaves its pointer; NULL: untouched
};

TEST_F(ProbeTest, PrefixTestsAreExact)
{
    const PrefixCase cases[] = {
        {"bluray:/mnt/disc", "bluray:", 1, "/mnt/disc"},
        {"bluray:", "bluray:", 1, ""},
        {"bluray", "bluray:", 0, nullptr},
        {"BLURAY:/x", "bluray:", 0, nullptr},
        {" bluray:/x", "bluray:", 0, nullptr},
        {"", "bluray:", 0, nullptr},
        {"anything", "", 1, "anything"},
        {"", "", 1, ""},
    };
    auto strstart = fn<int (*)(const char *, const char *)>("_strstart");
    auto avStrstart = fn<int (*)(const char *, char *, char **)>("av_strstart");
    ASSERT_NE(strstart, nullptr);
    ASSERT_NE(avStrstart, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" / \"" + c.prefix + "\"");
        EXPECT_EQ(strstart(c.text, c.prefix), c.result);
        // av_strstart takes its prefix as a plain char pointer, so it gets a writable copy instead
        // of the literal.
        std::string prefix = c.prefix;
        // A recognizable starting value: after a mismatch the pointer must still point here.
        char untouched[] = "untouched";
        char *rest = untouched;
        EXPECT_EQ(avStrstart(c.text, prefix.data(), &rest), c.result);
        if (c.rest != nullptr) {
            // Compares addresses, not text, so a pointer into a copy would fail. For
            // "bluray:/mnt/disc" the length 16 less the 9 of "/mnt/disc" gives offset 7, just past
            // the prefix.
            EXPECT_EQ(rest, c.text + std::string(c.text).size() - std::string(c.rest).size());
        } else {
            EXPECT_EQ(rest, untouched);
        }
        EXPECT_EQ(avStrstart(c.text, prefix.data(), nullptr), c.result) << "a NULL rest pointer is allowed";
    }
}

} // namespace
