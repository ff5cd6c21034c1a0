// SPDX-License-Identifier: LGPL-2.1-or-later
// The demuxer's packet reader: raw chunks, seek frames and resynchronisation.
#include "svr_bluraydec.h"

#include <stdlib.h>
#include <string.h>

#include "demuxer/internal.h"
#include "bdmv_units.h"

namespace {

constexpr const char kModuleName[] = "svr_bluraydec";

constexpr QO_S32 kRawChunkSize = 0x12000; // 384 source packets
constexpr QO_S32 kPacketSize = bdmv::kSourcePacketSize;
constexpr size_t kSyncOffset = 4; // behind the 4-byte source-packet header
constexpr QO_U8 kSyncByte = 0x47;
constexpr QO_S32 kResyncWindow = 0x10000;
constexpr QO_S64 kHeaderAndSync = 5;
// A frame head carries the sought PID with any of the three flag bits set.
bool isFrameHead(const QO_U8 *packet, QO_S32 streamIndex)
{
    QO_U32 u32FrameHeadPID = ((QO_U32)(packet[5] & 0x1F) << 8) + packet[6];
    QO_U32 u32FrameBodyPID = ((QO_U32)packet[5] << 8) + packet[6];
    return u32FrameHeadPID == (QO_U32)streamIndex && u32FrameBodyPID != u32FrameHeadPID;
}

void dropBuffer(QO_FORMAT_FRAME_S *frame)
{
    free(frame->pu8Addr);
    frame->pu8Addr = NULL;
}

QO_S32 readRawChunk(BLURAY_DEMUXER_MEMBER_S *member, QO_FORMAT_FRAME_S *frame, QO_U32 *length)
{
    frame->eType = QO_FORMAT_DATA_RAW;
    frame->bKeyFrame = QO_FALSE;
    frame->s32StreamIndex = 0;
    QO_S32 count = readSource(member, frame->pu8Addr, kRawChunkSize);
    if (count == 0) {
        dropBuffer(frame);
        return -2;
    }
    *length = (QO_U32)count;
    return 0;
}

enum ScanResult {
    kScanFound,       // in step again
    kScanLost,        // no sync byte within the window, or the data ended
    kScanBudgetSpent, // the caller's reading budget ended the scan first
};

// Reads byte by byte, at most limit bytes and never more than the window,
// up to a sync byte; the byte source is then put on the header before it.
ScanResult scanForSync(BLURAY_DEMUXER_MEMBER_S *member, QO_S32 limit, QO_S32 *scanned)
{
    QO_S32 window = limit < kResyncWindow ? limit : kResyncWindow;
    *scanned = 0;
    for (QO_S32 i = 0; i < window; ++i) {
        QO_U8 ch = 0;
        if (readSource(member, &ch, 1) == 0) {
            return kScanLost;
        }
        *scanned = i + 1;
        if (ch == kSyncByte) {
            // Back over the sync byte and the header before it.
            seekSource(member, -kHeaderAndSync, kSeekCur);
            return kScanFound;
        }
    }
    return window < kResyncWindow ? kScanBudgetSpent : kScanLost;
}

// After a loss of step the reader moves back one packet and scans for a sync
// byte. That lands on packets already examined: the one before, or one far
// back when the move is served from an entry point, or where the byte
// source's numbering is off. Those are read past uncounted until the last
// packet examined in step comes by again (compared by content, positions
// alone are not trusted), and the out-of-step packet right behind it is then
// dropped, so that no packet is examined twice and the gathering cannot loop.
enum ResumeState {
    kInStep,   // reading on
    kLanding,  // the next packet is where the scan landed
    kResuming, // reading past packets examined already
    kPastLast, // the last packet in step came by; the out-of-step one is next
};

// Once a frame head has been kept every packet in step is kept too, so a
// packet is read straight into its place in the frame while there is room;
// one that is not kept there after all (out of step, or read past) is
// cleared again: the frame's buffer stays zero behind its length. Before
// the head, packets are read into two scratch buffers in turn: the one
// being read, and the last in step. Only the scalars start zeroed.
struct SeekFrameGather {
    BLURAY_DEMUXER_MEMBER_S *member = NULL;
    QO_U8 *buffer = NULL;
    QO_S32 budget = 0; // buffer size, and the bytes the gathering may read
    QO_S32 s32Ret = 0;
    QO_S32 s32GotFrameHead = 0;
    QO_U32 s32FrameLen = 0;
    QO_S32 packetSumLen = 0;
    QO_U8 *packet = NULL;           // where the packet being handled was read
    const QO_U8 *lastInStep = NULL; // valid while haveInStep
    QO_U8 scratch[2][kPacketSize];
    int current = 0; // the scratch buffer the next packet before the head goes to
    bool haveInStep = false;
    QO_S64 inStepEnd = 0; // position just past the last packet in step
    QO_U8 outOfStep[kPacketSize];
    ResumeState resume = kInStep;
    QO_S32 resumeLeft = 0; // packets that may still be read past
};

bool readsIntoFrame(const SeekFrameGather *g)
{
    return g->s32GotFrameHead == 1 && g->s32FrameLen + (QO_U32)kPacketSize <= (QO_U32)g->budget;
}

QO_U8 *readPlaceOf(SeekFrameGather *g)
{
    return readsIntoFrame(g) ? g->buffer + g->s32FrameLen : g->scratch[g->current];
}

// A packet read into the frame's room and not kept there.
void unreadFromFrame(SeekFrameGather *g)
{
    if (g->packet == g->buffer + g->s32FrameLen) {
        memset(g->packet, 0, (size_t)g->s32Ret);
    }
}

// The packet just handled was in step: it is the one a resumption looks for.
void rememberInStep(SeekFrameGather *g, QO_S64 currpos)
{
    g->haveInStep = currpos >= 0;
    g->inStepEnd = currpos + g->s32Ret;
    g->lastInStep = g->packet;
    if (g->packet == g->scratch[g->current]) {
        g->current ^= 1;
    }
}

// The same source packet; the disc library may have rewritten the PID bits
// (bytes 5 and 6) when it delivered it again after a seek.
bool samePacket(const QO_U8 *a, const QO_U8 *b)
{
    return memcmp(a, b, 5) == 0 && memcmp(a + 7, b + 7, kPacketSize - 7) == 0;
}

// True when the packet just read was handled before and is passed over.
bool passedOver(SeekFrameGather *g, QO_S64 currpos)
{
    const QO_U8 *packet = g->packet;
    switch (g->resume) {
    case kLanding:
        if (!g->haveInStep || currpos < 0 || currpos >= g->inStepEnd) {
            g->resume = kInStep; // landed on new ground
            return false;
        }
        if (samePacket(packet, g->lastInStep)) {
            g->resume = kPastLast;
            return true;
        }
        // Behind the last packet in step: read on to it, within a bound.
        g->resume = kResuming;
        g->resumeLeft = (QO_S32)((g->inStepEnd - currpos) / kPacketSize) + g->budget / kPacketSize;
        return true;
    case kResuming:
        if (samePacket(packet, g->lastInStep)) {
            g->resume = kPastLast;
        } else if (--g->resumeLeft <= 0) {
            g->resume = kInStep; // never came by: go on from here
        }
        return true;
    case kPastLast:
        g->resume = kInStep;
        return samePacket(packet, g->outOfStep);
    case kInStep:
    default:
        return false;
    }
}

// Keeps the packet in the frame if a head has been seen or it is one;
// false when the frame is complete.
bool keepPacket(SeekFrameGather *g)
{
    const QO_U8 *packet = g->packet;
    bool head = isFrameHead(packet, g->member->s32CurStreamIndex);
    if (!head && g->s32GotFrameHead == 0) {
        return true; // before the first head nothing is kept
    }
    // Whole packets only: the one that does not fit ends the frame unread.
    if (g->s32FrameLen + (QO_U32)g->s32Ret > (QO_U32)g->budget) {
        return false;
    }
    if (packet != g->buffer + g->s32FrameLen) {
        memcpy(g->buffer + g->s32FrameLen, packet, (size_t)g->s32Ret);
    }
    g->s32FrameLen += (QO_U32)g->s32Ret;
    if (!head) {
        return true;
    }
    if (g->s32GotFrameHead == 1) {
        g->s32GotFrameHead = 0;
        return false; // the next head is the frame's last packet
    }
    g->s32GotFrameHead = 1;
    return true;
}

// Gathers the packets from the first frame head of the sought stream up to
// and including the next one.
QO_S32 gatherSeekFrame(BLURAY_DEMUXER_MEMBER_S *member, QO_FORMAT_FRAME_S *frame, QO_U32 *length)
{
    frame->eType = QO_FORMAT_DATA_VID;
    frame->bKeyFrame = QO_TRUE;
    frame->s32StreamIndex = member->s32CurStreamIndex;

    SeekFrameGather g;
    g.member = member;
    g.buffer = frame->pu8Addr;
    g.budget = member->s32SeekFrameLen;

    while (g.packetSumLen < g.budget) {
        QO_S64 currpos = tellSource(member);
        g.packet = readPlaceOf(&g);
        g.s32Ret = readSource(member, g.packet, kPacketSize);
        if (g.s32Ret == 0) {
            break;
        }
        // Every byte read counts against the budget, packets read past and
        // the resynchronisation's scan too: damage cannot make a seek frame
        // read more than a sound stream may.
        g.packetSumLen += g.s32Ret;
        if (passedOver(&g, currpos)) {
            unreadFromFrame(&g);
            continue;
        }

        if (g.packet[kSyncOffset] != kSyncByte) {
            memcpy(g.outOfStep, g.packet, sizeof(g.outOfStep));
            unreadFromFrame(&g);
            seekSource(member, currpos - kPacketSize, kSeekSet);
            QO_S32 scanned = 0;
            ScanResult scan = scanForSync(member, g.budget - g.packetSumLen, &scanned);
            g.packetSumLen += scanned;
            if (scan == kScanLost) {
                dropBuffer(frame);
                return -2;
            }
            if (scan == kScanBudgetSpent) {
                break; // ends like a frame whose budget ran out
            }
            g.resume = kLanding;
            continue;
        }
        bool more = keepPacket(&g);
        rememberInStep(&g, currpos);
        if (!more) {
            break;
        }
    }

    if (g.s32Ret == 0) {
        dropBuffer(frame);
        return -2;
    }
    if (g.s32FrameLen == 0) {
        frame->s32StreamIndex = -1;
    }
    *length = g.s32FrameLen;
    return 0;
}

} // namespace

extern "C" {

QO_S32 BLURAY_DEMUXER_Read(QO_HANDLE fmtHandle, QO_FORMAT_FRAME_S *pstFmtFrame)
{
    BLURAY_DEMUXER_MEMBER_S *member = memberOf(fmtHandle);
    if (member == NULL || pstFmtFrame == NULL) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    if (member->bCloseFile == QO_TRUE) {
        return -2;
    }
    bool raw = member->s32SeekFrameLen == -1;
    // Only the time seek arms a frame (0x100000); any other negative size gets no room.
    QO_U32 size = raw ? (QO_U32)kRawChunkSize : (QO_U32)(member->s32SeekFrameLen > 0 ? member->s32SeekFrameLen : 0);
    QO_U8 *buffer = static_cast<QO_U8 *>(PLAYER_MALLOCZ(size));
    if (buffer == NULL) {
        PLAYER_REPORT("mallocz failed!", -1);
        pstFmtFrame->pu8Addr = NULL;
        return -1;
    }
    pstFmtFrame->pu8Addr = buffer;

    QO_U32 length = 0;
    QO_S32 result = raw ? readRawChunk(member, pstFmtFrame, &length) : gatherSeekFrame(member, pstFmtFrame, &length);
    if (result != 0) {
        return result;
    }
    pstFmtFrame->s64Pts = member->s64SeekFramePts;
    pstFmtFrame->u32Duration = 0;
    pstFmtFrame->u32Len = length;
    member->s32SeekFrameLen = -1;
    member->s64SeekFramePts = 0;
    return 0;
}

QO_S32 BLURAY_DEMUXER_Free(QO_HANDLE fmtHandle, QO_FORMAT_FRAME_S *pstFmtFrame)
{
    if (fmtHandle == 0 || pstFmtFrame == NULL) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    if (pstFmtFrame->pu8Addr != NULL) {
        free(pstFmtFrame->pu8Addr);
        pstFmtFrame->pu8Addr = NULL;
    }
    memset(pstFmtFrame, 0, sizeof(*pstFmtFrame));
    return 0;
}

QO_S32 BlurayResync(QO_HANDLE fmtHandle)
{
    BLURAY_DEMUXER_MEMBER_S *member = memberOf(fmtHandle);
    if (member == NULL) {
        PLAYER_REPORT("invalid param", -1);
        return -1;
    }
    QO_S32 scanned = 0;
    return scanForSync(member, kResyncWindow, &scanned) == kScanFound ? 0 : -1;
}

} // extern "C"
