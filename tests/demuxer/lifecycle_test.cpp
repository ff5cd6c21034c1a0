// SPDX-License-Identifier: LGPL-2.1-or-later
// The demuxer's open, find-stream, get-info, invoke and close, through the
// loaded plug-in's demuxer table, with the disc library scripted.
#include <algorithm>
#include <cstring>
#include <string>

#include "demuxer_fixture.h"

namespace demuxer_test {
namespace {

using LifecycleTest = DemuxerTest;

// Looks at raw bytes, so padding inside a struct counts too. A length of 0 gives true.
bool allZero(const void *bytes, size_t length)
{
    const auto *p = static_cast<const uint8_t *>(bytes);
    return std::all_of(p, p + length, [](uint8_t b) { return b == 0; });
}

TEST_F(LifecycleTest, OpenKeepsUrlAndTableAndTouchesNothingElse)
{
    QO_HANDLE handle = 0;
    ASSERT_EQ(demuxer().fmt_open("bluray:/disc?playlist=1", &table, &handle), 0);
    openHandles.push_back(handle);
    // A reference into the record behind the handle, so it is valid only while the handle is open.
    const BLURAY_DEMUXER_MEMBER_S &m = member(handle);
    EXPECT_STREQ(m.aszFileUrl, "bluray:/disc?playlist=1");
    EXPECT_EQ(m.pstProtocol, &table);
    // Every other byte reads zero, s32SeekFrameLen included, until find-stream.
    BLURAY_DEMUXER_MEMBER_S rest;
    // memcpy takes the padding along, which a plain struct assignment need not do. Blanking the
    // two fields that open may set leaves a copy that must be zero throughout, so a new field that
    // open sets to something else fails here.
    std::memcpy(&rest, &m, sizeof(rest));
    std::memset(rest.aszFileUrl, 0, sizeof(rest.aszFileUrl));
    rest.pstProtocol = nullptr;
    EXPECT_TRUE(allZero(&rest, sizeof(rest)));
    // Opening only records its arguments; the byte source and the disc are first touched by
    // find-stream.
    EXPECT_EQ(source->opens, 0);
    EXPECT_EQ(bd_double::calls("bd_open"), 0);
}

TEST_F(LifecycleTest, OpenRefusesMissingArgumentsAndOverlongUrls)
{
    // A non-zero marker, so that a refused open writing either 0 or a real handle would be
    // noticed.
    const QO_HANDLE untouched = 0xABCD;
    QO_HANDLE handle = untouched;
    std::string out = printed([&] {
        EXPECT_EQ(demuxer().fmt_open(nullptr, &table, &handle), -1);
        EXPECT_EQ(demuxer().fmt_open("bluray:/x?playlist=1", &table, nullptr), -1);
    });
    EXPECT_EQ(handle, untouched);
    EXPECT_NE(out.find("BLURAY_DEMUXER_Open"), std::string::npos) << out;
    EXPECT_NE(out.find("invalid param"), std::string::npos) << out;

    const std::string prefix = "bluray:/";
    // The prefix has 8 characters, so 1015 letters follow. The 1023 characters and their
    // terminator fill 1024 bytes, the longest URL that is accepted.
    const std::string longest = prefix + std::string(1023 - prefix.size(), 'a');
    ASSERT_EQ(longest.size(), 1023u);
    ASSERT_EQ(demuxer().fmt_open(longest.c_str(), &table, &handle), 0);
    openHandles.push_back(handle);
    EXPECT_EQ(std::string(member(handle).aszFileUrl), longest);

    QO_HANDLE refused = untouched;
    // One character more gives 1024, the first length refused, because the terminator would need
    // byte 1025.
    const std::string tooLong = longest + "a";
    out = printed([&] { EXPECT_EQ(demuxer().fmt_open(tooLong.c_str(), &table, &refused), -1); });
    EXPECT_EQ(refused, untouched);
    EXPECT_NE(out.find("Url invalid, length is large than 1024! \n"), std::string::npos) << out;
}

// A missing table is accepted by open and refused only here, before the disc is opened. A null
// handle gets the same message.
TEST_F(LifecycleTest, FindStreamNeedsAProtocolTable)
{
    QO_HANDLE handle = 0;
    ASSERT_EQ(demuxer().fmt_open("bluray:/disc?playlist=1", nullptr, &handle), 0);
    openHandles.push_back(handle);
    std::string out = printed([&] { EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), -1); });
    EXPECT_NE(out.find("BLURAY_DEMUXER_FindStream"), std::string::npos) << out;
    EXPECT_NE(out.find("invalid param"), std::string::npos) << out;
    out = printed([&] { EXPECT_EQ(demuxer().fmt_find_stream(0, nullptr), -1); });
    EXPECT_NE(out.find("invalid param"), std::string::npos) << out;
    EXPECT_EQ(bd_double::calls("bd_open"), 0);
}

TEST_F(LifecycleTest, FindStreamRefusesATableWithoutAByteSourceSlotSilently)
{
    struct Case {
        const char *slot;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*clear)(QO_FORMAT_PROTOCOL_FUN_S &);
        int result;
    };
    const Case cases[] = {
        {"url_find", [](QO_FORMAT_PROTOCOL_FUN_S &t) { t.url_find = nullptr; }, -1},
        {"url_open", [](QO_FORMAT_PROTOCOL_FUN_S &t) { t.url_open = nullptr; }, -1},
        {"url_close", [](QO_FORMAT_PROTOCOL_FUN_S &t) { t.url_close = nullptr; }, -1},
        {"url_seek", [](QO_FORMAT_PROTOCOL_FUN_S &t) { t.url_seek = nullptr; }, -1},
        {"url_read", [](QO_FORMAT_PROTOCOL_FUN_S &t) { t.url_read = nullptr; }, -1},
        // Neither is needed to find the streams.
        {"url_read_seek", [](QO_FORMAT_PROTOCOL_FUN_S &t) { t.url_read_seek = nullptr; }, 0},
        {"url_invoke", [](QO_FORMAT_PROTOCOL_FUN_S &t) { t.url_invoke = nullptr; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        // A fresh copy for each case, so only one slot is missing at a time. Open stores the
        // address and not the contents, so the copy must outlive the handle; the close at the end
        // of the pass sees to that.
        QO_FORMAT_PROTOCOL_FUN_S partial = source->table();
        c.clear(partial);
        // The check on source->opens below must count this case alone, not the successful opens of
        // others.
        source->clearRecords();
        QO_HANDLE handle = 0;
        ASSERT_EQ(demuxer().fmt_open("bluray:/disc?playlist=1", &partial, &handle), 0);
        std::string out = printed([&] { EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), c.result); });
        // Refusal must come before anything is acquired: no output, no byte source opened, no disc
        // information attached. For the two optional slots only the answer is checked.
        if (c.result != 0) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(source->opens, 0);
            EXPECT_EQ(member(handle).blurayinfo, nullptr);
        }
        // Must succeed even for the case without url_close, where find-stream never opened a byte
        // source.
        EXPECT_EQ(demuxer().fmt_close(handle), 0);
    }
}

TEST_F(LifecycleTest, FindStreamDescribesTheTitle)
{
    // Ten packets are far less than the size set on the next line. The size reported must
    // therefore come from the disc library's title and not from the bytes the source can deliver.
    source->data.assign(10 * kPacket, 0);
    disc.title().size = 0x1'2345'6789ULL; // beyond 4 GiB, stored unchanged
    const std::string url = "bluray:/disc?playlist=1";
    QO_HANDLE handle = openReady(url);
    EXPECT_EQ(source->opens, 1);
    EXPECT_EQ(source->openedUrl, url);
    EXPECT_EQ(source->openFlag, QO_FORMAT_URL_OPEN_RDONLY);
    // The byte source stays open in the handle after find-stream, unlike the disc, which is closed
    // again.
    EXPECT_EQ(member(handle).hUrlHdl, source->handle());
    // Open leaves this field at 0; find-stream changes it to -1 and leaves the pts beside it at 0.
    EXPECT_EQ(member(handle).s32SeekFrameLen, -1);
    EXPECT_EQ(member(handle).s64SeekFramePts, 0);

    QO_FORMAT_FILE_INFO_S got = info(handle);
    EXPECT_EQ(got.eStreamType, QO_FORMAT_STREAM_TS);
    EXPECT_EQ(got.s64FileSize, 0x1'2345'6789LL);
    EXPECT_EQ(got.s64StartTime, 0);
    // Two hours are 7,200,000 ms.
    EXPECT_EQ(got.s64Duration, 2 * 3600 * 1000);
    EXPECT_STREQ(got.aszFileName, url.c_str());
    EXPECT_EQ(got.u32ProgramNum, 1u);
    EXPECT_EQ(got.u32Bps, 0u);
    EXPECT_EQ(got.aszAlbum[0], '\0');
    // The catalogue's disc handle is closed before find-stream returns.
    EXPECT_EQ(bd_double::calls("bd_open"), 1);
    EXPECT_EQ(bd_double::calls("bd_close"), 1);
    // Finding the streams selects an angle once and never moves to a chapter.
    EXPECT_EQ(bd_double::calls("bd_select_angle"), 1);
    EXPECT_EQ(bd_double::calls("bd_seek_chapter"), 0);
}

// There are 90 ticks to a millisecond: 89 ticks give 0 and 90 give 1. The last case adds 89 ticks
// to a million seconds, and the remainder must still be dropped. That tick count does not fit in
// 32 bits, so a narrower calculation would fail here.
TEST_F(LifecycleTest, DurationIsMillisecondsRoundedDown)
{
    struct Case {
        uint64_t ticks;
        int64_t ms;
    };
    const Case cases[] = {
        {90ULL * 60 * kTicksPerSecond, 90LL * 60 * 1000},
        {89, 0},
        {90, 1},
        {kTicksPerSecond * 1000000ULL + 89, 1000000000LL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ticks);
        disc.title().durationTicks = c.ticks;
        // The duration is taken from the disc during find-stream, so a changed tick count needs a
        // new handle.
        QO_HANDLE handle = openReady();
        EXPECT_EQ(info(handle).s64Duration, c.ms);
        closeHandle(handle);
    }
}

TEST_F(LifecycleTest, FileNameHoldsTheFirst511CharactersOfTheUrl)
{
    // 8 + 681 + 11 characters make 700: short enough for open's limit of 1023, but too long for
    // the file name.
    const std::string url = "bluray:/" + std::string(681, 'd') + "?playlist=1";
    ASSERT_EQ(url.size(), 700u);
    QO_HANDLE handle = openReady(url);
    QO_FORMAT_FILE_INFO_S got = info(handle);
    // The name is cut and still terminated, so it holds the prefix and 503 of the letters, and the
    // query is lost. The URL kept by open is not shortened this way.
    EXPECT_EQ(std::string(got.aszFileName), url.substr(0, 511));
    // The whole album field is checked, not just its first byte, so stray bytes behind an empty
    // string would show as well.
    EXPECT_TRUE(allZero(got.aszAlbum, sizeof(got.aszAlbum)));
}

// Get-info does not demand that the streams were found: it succeeds and hands out the record as
// open left it.
TEST_F(LifecycleTest, GetInfoBeforeFindStreamCopiesTheZeroedRecord)
{
    QO_HANDLE handle = 0;
    ASSERT_EQ(demuxer().fmt_open("bluray:/disc?playlist=1", &table, &handle), 0);
    openHandles.push_back(handle);
    QO_FORMAT_FILE_INFO_S got = info(handle);
    EXPECT_TRUE(allZero(&got, sizeof(got)));
    // The elementary-stream type is the enumerator with value 0, so a zeroed record reads as that
    // type. Only after find-stream does it say transport stream.
    EXPECT_EQ(got.eStreamType, QO_FORMAT_STREAM_ES);

    std::string out = printed([&] {
        EXPECT_EQ(demuxer().fmt_getinfo(0, &got), -1);
        EXPECT_EQ(demuxer().fmt_getinfo(handle, nullptr), -1);
    });
    EXPECT_EQ(out, "") << "the null reports print nothing";
}

TEST_F(LifecycleTest, ByteSourceRefusingToOpen)
{
    // The byte source is opened before the disc, so when it refuses, bd_open must not have been
    // called at all.
    source->openResult = -1;
    QO_HANDLE handle = 0;
    ASSERT_EQ(demuxer().fmt_open("bluray:/disc?playlist=1", &table, &handle), 0);
    openHandles.push_back(handle);
    std::string out = printed([&] { EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), -1); });
    EXPECT_NE(out.find("bluray protocol open fail!"), std::string::npos) << out;
    // The byte source is closed all the same, with the handle still 0.
    ASSERT_EQ(source->closedHandles.size(), 1u);
    EXPECT_EQ(source->closedHandles[0], 0u);
    EXPECT_EQ(member(handle).hUrlHdl, 0u);
    EXPECT_EQ(member(handle).blurayinfo, nullptr);
    EXPECT_EQ(bd_double::calls("bd_open"), 0);

    // Closing the demuxer calls url_close once more, again with 0. A byte source must therefore
    // cope with a null handle, even twice for one demuxer handle.
    closeHandle(handle);
    ASSERT_EQ(source->closedHandles.size(), 2u);
    EXPECT_EQ(source->closedHandles[1], 0u);
    EXPECT_EQ(bd_double::calls("bd_close"), 0);
}

TEST_F(LifecycleTest, FailedFindStreamReleasesWhatItAcquired)
{
    // The counts are calls seen by the scripted library. A failed bd_open still counts as an open
    // but must have no matching close; once the disc is open and the title information fetched,
    // each must be released once.
    struct Case {
        const char *name;
        const char *url;
        void (*script)(scripted::ScriptedDisc &);
        int discOpens;
        int discCloses;
        int titleInfoFrees;
    };
    const Case cases[] = {
        {"locator not parsed", "file:/disc", [](scripted::ScriptedDisc &) {}, 0, 0, 0},
        {"disc not opened", "bluray:/disc?playlist=1",
         [](scripted::ScriptedDisc &d) { d.faults().failCallOf("bd_open", scripted::Failure::Null); }, 1, 0, 0},
        {"playlist not selected", "bluray:/disc?playlist=1",
         [](scripted::ScriptedDisc &d) { d.faults().failCallOf("bd_select_playlist", scripted::Failure::Zero); }, 1, 1,
         1},
        {"no programme", "bluray:/disc?playlist=1", [](scripted::ScriptedDisc &d) { d.title().programmes.clear(); }, 1,
         1, 1},
        {"info command fails", "bluray:/disc?playlist=1",
         [](scripted::ScriptedDisc &d) { d.faults().failCallOf("_bluray_getinfo_clpi", scripted::Failure::Filled); }, 1,
         1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from cleared counts and a default disc, so a fault scripted for one
        // case cannot leak into the next. The script changes the disc before it is installed.
        bd_double::reset();
        resetDisc();
        c.script(disc);
        installDisc();
        source->clearRecords();

        QO_HANDLE handle = 0;
        ASSERT_EQ(demuxer().fmt_open(c.url, &table, &handle), 0);
        EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), -1);
        EXPECT_EQ(bd_double::calls("bd_open"), c.discOpens);
        EXPECT_EQ(bd_double::calls("bd_close"), c.discCloses);
        EXPECT_EQ(bd_double::calls("bd_free_title_info"), c.titleInfoFrees);
        // The source did open in these cases, so it is closed with its real handle, unlike in
        // ByteSourceRefusingToOpen. The stored handle then has to go back to 0, or closing the
        // demuxer would close the same source twice.
        ASSERT_EQ(source->closedHandles.size(), 1u);
        EXPECT_EQ(source->closedHandles[0], source->handle());
        EXPECT_EQ(member(handle).hUrlHdl, 0u);
        EXPECT_EQ(member(handle).blurayinfo, nullptr);

        // Back in the opened state: close releases nothing more.
        EXPECT_EQ(demuxer().fmt_close(handle), 0);
        EXPECT_EQ(bd_double::calls("bd_close"), c.discCloses);
        EXPECT_EQ(bd_double::calls("bd_free_title_info"), c.titleInfoFrees);
        ASSERT_EQ(source->closedHandles.size(), 2u);
        EXPECT_EQ(source->closedHandles[1], 0u);
    }
}

TEST_F(LifecycleTest, FindStreamMayBeRetriedAfterAFailure)
{
    // The final 1 limits the fault to one call: the first find-stream fails at the playlist and
    // the second gets past it on the same handle.
    disc.faults().failCallOf("bd_select_playlist", scripted::Failure::Zero, 1);
    QO_HANDLE handle = 0;
    ASSERT_EQ(demuxer().fmt_open("bluray:/disc?playlist=1", &table, &handle), 0);
    openHandles.push_back(handle);
    ASSERT_EQ(demuxer().fmt_find_stream(handle, nullptr), -1);
    EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), 0);
    EXPECT_EQ(member(handle).s32SeekFrameLen, -1);
    EXPECT_EQ(info(handle).u32ProgramNum, 1u);
}

// Retrying is allowed after a failure but not after a success. A second run that opened things
// again would overwrite the stored handles and lose the first set.
TEST_F(LifecycleTest, SecondFindStreamOnAReadyHandleIsRefusedAndLeaksNothing)
{
    QO_HANDLE handle = openReady();
    // A copy of the record, so that the byte comparison below can show that the refused call
    // changed nothing in it.
    const QO_FORMAT_FILE_INFO_S before = info(handle);
    const int opens = source->opens;
    const int discOpens = bd_double::calls("bd_open");

    EXPECT_EQ(demuxer().fmt_find_stream(handle, nullptr), -1);
    EXPECT_EQ(source->opens, opens);
    EXPECT_EQ(bd_double::calls("bd_open"), discOpens);
    EXPECT_EQ(member(handle).hUrlHdl, source->handle());
    const QO_FORMAT_FILE_INFO_S after = info(handle);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);

    closeHandle(handle);
    // One release of each kind for one successful find-stream; a higher number would mean the
    // refused call had acquired something as well.
    EXPECT_EQ(source->closes, 1);
    EXPECT_EQ(bd_double::calls("bd_close"), 1);
    EXPECT_EQ(bd_double::calls("bd_free_title_info"), 1);
}

TEST_F(LifecycleTest, CloseReleasesEverythingExactlyOnce)
{
    QO_HANDLE handle = openReady();
    // Two lifetimes meet here: the disc is opened and closed within find-stream, while the title
    // information stays until the demuxer is closed.
    ASSERT_NE(member(handle).blurayinfo, nullptr);
    EXPECT_NE(member(handle).blurayinfo->title_info, nullptr);
    EXPECT_EQ(member(handle).blurayinfo->bd, nullptr) << "the catalogue's disc is closed already";
    EXPECT_EQ(bd_double::calls("bd_close"), 1);
    EXPECT_EQ(bd_double::calls("bd_free_title_info"), 0);

    source->closeResult = -1; // close succeeds whatever the byte source answers
    closeHandle(handle);
    ASSERT_EQ(source->closedHandles.size(), 1u);
    EXPECT_EQ(source->closedHandles[0], source->handle());
    // Still 1, the close made during find-stream; closing the demuxer adds only the release of the
    // title information.
    EXPECT_EQ(bd_double::calls("bd_close"), 1);
    EXPECT_EQ(bd_double::calls("bd_free_title_info"), 1);

    // A null handle is refused silently here, whereas find-stream and invoke print a message for
    // it.
    std::string out = printed([&] { EXPECT_EQ(demuxer().fmt_close(0), -1); });
    EXPECT_EQ(out, "");
}

TEST_F(LifecycleTest, CloseWithoutAByteSourceCloseSlot)
{
    QO_HANDLE handle = openReady();
    // Takes effect because the demuxer kept a pointer to this table and not a copy. Close has to
    // look at the slot again, although find-stream had found it filled, and must still free the
    // title information.
    table.url_close = nullptr; // the host's table, changed after find-stream
    closeHandle(handle);
    EXPECT_EQ(source->closes, 0);
    EXPECT_EQ(bd_double::calls("bd_free_title_info"), 1);
}

TEST_F(LifecycleTest, InvokeMarksClosingOnlyForThePreCloseCommand)
{
    // 800 packets on the video stream give the first read something to deliver, so its 0 proves
    // that the other commands did not stop reading.
    source->data = makeStream(std::vector<PacketShape>(800, PacketShape{kVideoPid}));
    QO_HANDLE handle = openReady();
    // Ids without an effect are still answered with 0, so a host cannot tell from the answer
    // whether a command did anything.
    for (QO_U32 id : {1u, 2u, 23u, 100u, 12345u}) {
        EXPECT_EQ(demuxer().fmt_invoke(handle, id, nullptr), 0);
    }
    EXPECT_EQ(member(handle).bCloseFile, QO_FALSE);
    QO_FORMAT_FRAME_S frame = hostFrame();
    ASSERT_EQ(demuxer().fmt_read(handle, &frame), 0);
    demuxer().fmt_free(handle, &frame);

    EXPECT_EQ(demuxer().fmt_invoke(handle, QO_FORMAT_INVOKE_PRE_CLOSE_FILE, nullptr), 0);
    EXPECT_EQ(member(handle).bCloseFile, QO_TRUE);
    // The previous frame has been freed, so the refused read gets a new one. The -2 is the same
    // answer that the end of the title gives.
    frame = hostFrame();
    EXPECT_EQ(demuxer().fmt_read(handle, &frame), -2);
    EXPECT_EQ(info(handle).u32ProgramNum, 1u) << "get-info still answers";

    // The null handle is refused whatever the id, and with a message.
    std::string out = printed([&] { EXPECT_EQ(demuxer().fmt_invoke(0, 0, nullptr), -1); });
    EXPECT_NE(out.find("BLURAY_DEMUXER_Invoke"), std::string::npos) << out;
    EXPECT_NE(out.find("invalid param"), std::string::npos) << out;
}

} // namespace
} // namespace demuxer_test
