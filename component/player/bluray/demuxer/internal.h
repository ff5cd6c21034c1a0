/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Module-internal: what the demuxer's own files share: the handle cast, the
 * byte source reached through the host's protocol table, and the operations
 * that only the demuxer's files call. C++ only; the host and the other
 * modules see svr_bluraydec.h. */
#ifndef SVR_BLURAYDEC_INTERNAL_H
#define SVR_BLURAYDEC_INTERNAL_H

#include "svr_bluraydec.h"

/* The byte source's origins for url_seek. */
constexpr QO_S32 kSeekSet = 0;
constexpr QO_S32 kSeekCur = 1;

static inline BLURAY_DEMUXER_MEMBER_S *memberOf(QO_HANDLE fmtHandle)
{
    return reinterpret_cast<BLURAY_DEMUXER_MEMBER_S *>(fmtHandle);
}

/* Whether the host's protocol table is there and fills every slot named. */
template <typename... Slots> bool offersSlots(const BLURAY_DEMUXER_MEMBER_S *member, Slots... slots)
{
    const QO_FORMAT_PROTOCOL_FUN_S *protocol = member->pstProtocol;
    return protocol != NULL && ((protocol->*slots != NULL) && ...);
}

/* Every slot that find-stream and the reads and seeks after it call. */
static inline bool offersByteSource(const BLURAY_DEMUXER_MEMBER_S *member)
{
    return offersSlots(member, &QO_FORMAT_PROTOCOL_FUN_S::url_find, &QO_FORMAT_PROTOCOL_FUN_S::url_open,
                       &QO_FORMAT_PROTOCOL_FUN_S::url_close, &QO_FORMAT_PROTOCOL_FUN_S::url_seek,
                       &QO_FORMAT_PROTOCOL_FUN_S::url_read);
}

/* Opens the byte source on the handle's locator; 0 on success. */
static inline QO_S32 openSource(BLURAY_DEMUXER_MEMBER_S *member)
{
    if (!offersSlots(member, &QO_FORMAT_PROTOCOL_FUN_S::url_open)) {
        return -1;
    }
    return member->pstProtocol->url_open(member->aszFileUrl, QO_FORMAT_URL_OPEN_RDONLY, &member->hUrlHdl);
}

/* Closes the byte source, even when its open failed: it answers handle 0
 * with its own report. */
static inline void closeSource(BLURAY_DEMUXER_MEMBER_S *member)
{
    if (offersSlots(member, &QO_FORMAT_PROTOCOL_FUN_S::url_close)) {
        member->pstProtocol->url_close(member->hUrlHdl);
    }
}

/* The byte source's read; anything but 1 to size bytes is the end of data (0). */
static inline QO_S32 readSource(BLURAY_DEMUXER_MEMBER_S *member, QO_U8 *buffer, QO_S32 size)
{
    if (!offersSlots(member, &QO_FORMAT_PROTOCOL_FUN_S::url_read)) {
        return 0;
    }
    QO_S32 count = member->pstProtocol->url_read(member->hUrlHdl, buffer, size);
    return count > 0 && count <= size ? count : 0;
}

/* The byte source's byte seek: its new position, or -1. */
static inline QO_S64 seekSource(BLURAY_DEMUXER_MEMBER_S *member, QO_S64 offset, QO_S32 whence)
{
    if (!offersSlots(member, &QO_FORMAT_PROTOCOL_FUN_S::url_seek)) {
        return -1;
    }
    return member->pstProtocol->url_seek(member->hUrlHdl, offset, whence);
}

/* The byte source's position, or -1. */
static inline QO_S64 tellSource(BLURAY_DEMUXER_MEMBER_S *member)
{
    return seekSource(member, 0, kSeekCur);
}

/* The byte source's time seek: 0, or its failure. */
static inline QO_S32 timeSeekSource(BLURAY_DEMUXER_MEMBER_S *member, QO_S32 streamIndex, QO_S64 pts,
                                    QO_FORMAT_SEEK_FLAG_E flag)
{
    if (!offersSlots(member, &QO_FORMAT_PROTOCOL_FUN_S::url_read_seek)) {
        return -1;
    }
    return member->pstProtocol->url_read_seek(member->hUrlHdl, streamIndex, pts, flag);
}

extern "C" {

/* The catalogue of the disc that find-stream opened (catalogue.cpp). */
QO_S32 BlurayGetInfo(QO_HANDLE fmtHandle);
QO_S32 BlurayAddAVStream(QO_UNF_AVPLAY_BUFID_E eStreamType, QO_FORMAT_PROGRAM_INFO_S *pstProgram,
                         BLURAY_STREAM_INFO_S streaminfo);
QO_S32 AddAc3CoreStream(QO_FORMAT_AUD_INFO_S *pstAudStream, QO_FORMAT_PROGRAM_INFO_S *pstProgram, QO_U32 u32PID);

/* Back in step on the next sync byte (reader.cpp). */
QO_S32 BlurayResync(QO_HANDLE fmtHandle);

} // extern "C"

#endif /* SVR_BLURAYDEC_INTERNAL_H */
