/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* What the platform's disc library must offer beside libbluray for
 * libbluraydemuxer.so: three extension operations and the programme and
 * stream records that one of them fills. The plug-in leaves the three
 * undefined; the host process holds them (and libbluray) when it loads the
 * plug-in. A binary interface: natural alignment, members in this order. */
#ifndef QO_BLURAY_EXT_H
#define QO_BLURAY_EXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct bluray; /* libbluray's BLURAY */

/* One elementary stream of a programme, in clip-information terms. */
typedef struct bluray_stream_info_s {
    uint16_t pid;        /* transport packet identifier; the catalogue's stream index */
    uint8_t coding_type; /* Blu-ray stream coding type (0x1b H.264, 0x81 AC-3, 0x90 PG, ...) */
    uint8_t format;      /* video: format code; audio: presentation type */
    uint8_t rate;        /* video: frame-rate code; audio: sampling-frequency code */
    uint8_t aspect;
    uint8_t oc_flag;
    uint8_t char_code; /* text subtitles: character code */
    char lang[4];      /* three-letter language code and terminator */
} BLURAY_STREAM_INFO_S;

/* One programme of the selected title. */
typedef struct bluray_programme_info_s {
    int32_t streamNum;                 /* records at streaminfos */
    BLURAY_STREAM_INFO_S *streaminfos; /* from malloc; the receiver frees it with free */
} BLURAY_PROGRAMME_INFO_S;

/* The number of programmes that _bluray_getinfo_clpi fills at most. */
#define BLURAY_MAX_PROGRAMMES 5

/* Each takes the open disc of bd_open and answers a negative value on failure. */

/* flag 0: the next bd_seek_time lands at or after the asked time (the host's
 * QO_FORMAT_AVSEEK_FLAG_NORMAL); 1: at or before it (any other flag). Set
 * right before each time seek. */
int _bluray_setseekflag(struct bluray *bd, int flag);
/* Stores the number of programmes of the selected title (above 0) through programNum. */
int _bluray_getprogramnum(struct bluray *bd, int32_t *programNum);
/* Fills programmes, an array of zeroed records with room for the programme
 * count clamped to BLURAY_MAX_PROGRAMMES: each gets streamNum and a heap
 * array of that many streams. Also on failure every streaminfos is NULL or
 * such an array, and the caller frees every non-NULL one. */
int _bluray_getinfo_clpi(struct bluray *bd, BLURAY_PROGRAMME_INFO_S *programmes);

#ifdef __cplusplus
}
#endif

#endif /* QO_BLURAY_EXT_H */
