/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* What a host needs to load and drive libbluraydemuxer.so.
 *
 * The library's boundary is one data record, g_stFormat_entry. A host loads
 * the library into a process that already holds libbluray and the disc
 * library's extension operations (qo_bluray_ext.h), looks the record up by
 * name (dlsym) and calls only through its two tables, in this order:
 *
 *   url_find, fmt_find           both 0 for a "bluray:PATH?playlist=N" locator
 *   fmt_open                     the locator and a protocol table serving
 *                                "bluray:" (the record's own stProtocolFun),
 *                                which must outlive the handle; a NULL table
 *                                is not looked at until fmt_find_stream,
 *                                which then answers -1
 *   fmt_find_stream              once, before anything else on the handle
 *   fmt_getinfo                  the catalogue
 *   fmt_read / fmt_free          each delivered frame back to fmt_free once;
 *   fmt_seek_pts / fmt_seek_pos  between reads
 *   fmt_invoke(QO_FORMAT_INVOKE_PRE_CLOSE_FILE)   optional
 *   fmt_close
 *
 * Results: 0 (or a count or position) for success, -1 for failure;
 * fmt_read answers -2 at the end of the title and while closing, fmt_seek_pos
 * -2 while closing; the byte source's url_read answers -1 once the whole
 * title has been read (the demuxer takes 0 and -1 alike as the end).
 * Units: stream indices are transport PIDs, times are milliseconds, byte
 * positions count from the title's first byte.
 * Who frees what: a frame's buffer is the plug-in's until fmt_free; the
 * catalogue that fmt_getinfo copies is the host's, but its VC-1 extradata
 * points into the demuxer handle and lives until fmt_close; the byte source
 * opened by fmt_find_stream is the demuxer's and fmt_close closes it. A
 * closed handle must not be used again.
 * Threads: the plug-in starts none and takes no locks; the operations of one
 * handle come one at a time. */
#ifndef QO_FORMAT_ENTRY_H
#define QO_FORMAT_ENTRY_H

#include "qo_svr_format.h"

/* What the plug-in exports; it is built with every other symbol hidden. */
#ifndef QO_EXPORT
#define QO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The descriptor: names, version 1.0.0.1, the demuxer and protocol tables.
 * Filled when the library is built; the plug-in never writes to it. */
QO_EXPORT extern QO_FORMAT_S g_stFormat_entry;

/* The diagnostics switch, exported beside the descriptor (look it up by name
 * too): reports go to standard output while it is on. Off at load. */
QO_EXPORT void PLAYER_DBG_Enable(QO_BOOL bEnable);

#ifdef __cplusplus
}
#endif

#endif /* QO_FORMAT_ENTRY_H */
