// SPDX-License-Identifier: LGPL-2.1-or-later
// The descriptor as the host reads it from the loaded library, and the
// loader's refusal of files that are no usable plug-in.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using DescriptorTest = PluginTest;

// Quotes a real string so that a null pointer and an empty string stay apart in the comparison:
// null gives NULL, an empty string gives two quote characters.
std::string text(const char *s)
{
    return s == nullptr ? "NULL" : "\"" + std::string(s) + "\"";
}

// Reduces an address to NULL or set, because its value can change from load to load and could not
// stand in a table of expected texts.
std::string pointer(const void *p)
{
    return p == nullptr ? "NULL" : "set";
}

TEST_F(DescriptorTest, NamesVersionAndHostMembers)
{
    const QO_FORMAT_S &d = format();
    const QO_FORMAT_LIB_VERSION_S &v = d.stLibVersion;
    // Strings, numbers and pointers are all turned into text here, so one loop can compare them.
    // std::to_string promotes the 8-bit version parts to int, so a part of 1 appears as the digit
    // 1 and not as a control character.
    const struct {
        const char *member;
        std::string got;
        const char *want;
    } rows[] = {
        {"pszDllName", text(d.pszDllName), "\"libbluraydemuxer.so\""},
        {"pszFormatName", text(d.pszFormatName), "\"bluraydemuxer\""},
        {"pszProtocolName", text(d.pszProtocolName), "\"\""}, // an empty string, not NULL
        {"pszFmtDesc", text(d.pszFmtDesc), "\"kestrune demuxer\""},
        {"stLibVersion",
         std::to_string(v.u8VersionMajor) + "." + std::to_string(v.u8VersionMinor) + "." +
             std::to_string(v.u8Revision) + "." + std::to_string(v.u8Step),
         "1.0.0.1"},
        {"u32Merit", std::to_string(d.u32Merit), "0"},
        {"next", pointer(d.next), "NULL"},
        {"pDllModule", pointer(d.pDllModule), "NULL"},
        {"u32PrivateData", std::to_string(d.u32PrivateData), "1"},
    };
    for (const auto &row : rows) {
        // EXPECT rather than ASSERT: the loop goes on after a mismatch, and one run reports each
        // wrong member by name.
        EXPECT_EQ(row.got, row.want) << row.member;
    }
}

TEST_F(DescriptorTest, ProtocolSlotsAreTheExportedByteSourceOperations)
{
    const QO_FORMAT_PROTOCOL_FUN_S &p = format().stProtocolFun;
    // The slots have different function types, so they are cast to void * to be compared with the
    // addresses that the symbol lookup returns.
    const struct {
        void *slot;
        const char *operation;
    } slots[] = {
        {reinterpret_cast<void *>(p.url_find), "SVR_BLURAY_Find"},
        {reinterpret_cast<void *>(p.url_open), "SVR_BLURAY_Open"},
        {reinterpret_cast<void *>(p.url_read), "SVR_BLURAY_Read"},
        {reinterpret_cast<void *>(p.url_seek), "SVR_BLURAY_Seek"},
        {reinterpret_cast<void *>(p.url_close), "SVR_BLURAY_Close"},
        {reinterpret_cast<void *>(p.url_read_seek), "SVR_BLURAY_ReadSeek"},
    };
    for (const auto &s : slots) {
        void *exported = plugin().symbol(s.operation);
        // Needed beside the comparison below: an empty slot and a failed lookup are both null and
        // would otherwise count as equal.
        EXPECT_NE(exported, nullptr) << s.operation;
        EXPECT_EQ(s.slot, exported) << s.operation;
    }
    EXPECT_EQ(p.url_invoke, nullptr) << "the byte source has no commands";
}

TEST_F(DescriptorTest, DemuxerSlotsAreTenDistinctInternalOperations)
{
    const QO_FORMAT_DEMUXER_FUN_S &m = format().stDemuxerFun;
    // The position in this list is the number shown in a failure message: 0 is fmt_find, 6 is
    // fmt_invoke, 9 is fmt_close.
    const std::vector<void *> slots = {
        reinterpret_cast<void *>(m.fmt_find),        reinterpret_cast<void *>(m.fmt_open),
        reinterpret_cast<void *>(m.fmt_find_stream), reinterpret_cast<void *>(m.fmt_getinfo),
        reinterpret_cast<void *>(m.fmt_read),        reinterpret_cast<void *>(m.fmt_free),
        reinterpret_cast<void *>(m.fmt_invoke),      reinterpret_cast<void *>(m.fmt_seek_pts),
        reinterpret_cast<void *>(m.fmt_seek_pos),    reinterpret_cast<void *>(m.fmt_close),
    };
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_NE(slots[i], nullptr) << "demuxer slot " << i;
    }
    // A set drops duplicates, so ten slots of which two share an address leave nine elements, and
    // nine differs from ten.
    EXPECT_EQ(std::set<void *>(slots.begin(), slots.end()).size(), slots.size())
        << "two demuxer slots hold the same operation";
    // The host reaches the demuxer only through the table.
    for (const char *internal :
         {"BLURAY_DEMUXER_Find", "BLURAY_DEMUXER_Open", "BLURAY_DEMUXER_Read", "BLURAY_DEMUXER_Close"}) {
        // Here the lookup has to fail. The four names are a sample, not the whole table.
        EXPECT_EQ(plugin().symbol(internal), nullptr) << internal << " is exported";
    }
}

TEST(PluginLoader, RefusesAMissingFile)
{
    std::string error;
    const std::string path = std::string(QO_BINARY_DIR) + "/no/such/libbluraydemuxer.so";
    EXPECT_EQ(qo::PluginLibrary::load(path, error), nullptr);
    // A null result alone is not enough; the error text must also contain the path that was asked
    // for.
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(PluginLoader, RefusesALibraryWithoutDescriptor)
{
    std::string error;
    EXPECT_EQ(qo::PluginLibrary::load(FRAME_NO_DESCRIPTOR_PATH, error), nullptr);
    // The refusal must name both the symbol that was looked for and the library, so that this
    // cause can be told from a file that failed to open.
    EXPECT_NE(error.find("g_stFormat_entry"), std::string::npos) << error;
    EXPECT_NE(error.find(FRAME_NO_DESCRIPTOR_PATH), std::string::npos) << error;
}

// The loader's descriptor check: every slot but url_invoke must be filled.
TEST_F(DescriptorTest, LoaderRefusesAnEmptySlotButNotAnEmptyInvoke)
{
    // An empty result means accepted. This baseline shows that the unchanged descriptor passes,
    // with url_invoke null, so each refusal below comes from the one member that was cleared.
    EXPECT_TRUE(qo::PluginLibrary::checkDescriptor(format()).empty());

    struct SlotCase {
        const char *slot;
        // A plain function pointer is enough, since the lambdas in the table capture nothing and
        // convert to it.
        void (*clear)(QO_FORMAT_S &);
    };
    // A slot that becomes mandatory needs a row here. pszProtocolName is included although it is a
    // string: it may be empty but not null.
    const SlotCase cases[] = {
        {"fmt_find", [](QO_FORMAT_S &d) { d.stDemuxerFun.fmt_find = nullptr; }},
        {"fmt_open", [](QO_FORMAT_S &d) { d.stDemuxerFun.fmt_open = nullptr; }},
        {"fmt_find_stream", [](QO_FORMAT_S &d) { d.stDemuxerFun.fmt_find_stream = nullptr; }},
        {"fmt_getinfo", [](QO_FORMAT_S &d) { d.stDemuxerFun.fmt_getinfo = nullptr; }},
        {"fmt_read", [](QO_FORMAT_S &d) { d.stDemuxerFun.fmt_read = nullptr; }},
        {"fmt_free", [](QO_FORMAT_S &d) { d.stDemuxerFun.fmt_free = nullptr; }},
        {"fmt_invoke", [](QO_FORMAT_S &d) { d.stDemuxerFun.fmt_invoke = nullptr; }},
        {"fmt_seek_pts", [](QO_FORMAT_S &d) { d.stDemuxerFun.fmt_seek_pts = nullptr; }},
        {"fmt_seek_pos", [](QO_FORMAT_S &d) { d.stDemuxerFun.fmt_seek_pos = nullptr; }},
        {"fmt_close", [](QO_FORMAT_S &d) { d.stDemuxerFun.fmt_close = nullptr; }},
        {"url_find", [](QO_FORMAT_S &d) { d.stProtocolFun.url_find = nullptr; }},
        {"url_open", [](QO_FORMAT_S &d) { d.stProtocolFun.url_open = nullptr; }},
        {"url_read", [](QO_FORMAT_S &d) { d.stProtocolFun.url_read = nullptr; }},
        {"url_seek", [](QO_FORMAT_S &d) { d.stProtocolFun.url_seek = nullptr; }},
        {"url_close", [](QO_FORMAT_S &d) { d.stProtocolFun.url_close = nullptr; }},
        {"url_read_seek", [](QO_FORMAT_S &d) { d.stProtocolFun.url_read_seek = nullptr; }},
        {"pszProtocolName", [](QO_FORMAT_S &d) { d.pszProtocolName = nullptr; }},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case keeps exactly one member cleared at a time and leaves the
        // library's own descriptor as it was.
        QO_FORMAT_S copy = format();
        c.clear(copy);
        EXPECT_FALSE(qo::PluginLibrary::checkDescriptor(copy).empty()) << c.slot << " left empty was accepted";
    }
}

} // namespace
