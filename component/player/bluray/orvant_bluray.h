/* Programme and stream records exchanged with the platform's disc library,
 * and its three extension operations beside libbluray. A binary interface:
 * natural alignment of the 32-bit platform, fields in this order. */
#ifndef ORVANT_BLURAY_H
#define ORVANT_BLURAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct bluray;

typedef struct bluray_stream_info_s {
    uint16_t pid;
    uint8_t coding_type;
    uint8_t format; /* video: format code; audio: presentation type */
    uint8_t rate;   /* video: frame-rate code; audio: sampling-frequency code */
    uint8_t aspect;
    uint8_t oc_flag;
    uint8_t char_code;
    char lang[4];
} BLURAY_STREAM_INFO_S;

typedef struct bluray_programme_info_s {
    int32_t streamNum;
    BLURAY_STREAM_INFO_S *streaminfos; /* from malloc; the receiver frees it */
} BLURAY_PROGRAMME_INFO_S;

/* The number of programmes that _bluray_getinfo_clpi fills at most. */
#define BLURAY_MAX_PROGRAMMES 5

int _bluray_setseekflag(struct bluray *bd, int flag);
int _bluray_getprogramnum(struct bluray *bd, int32_t *programNum);
int _bluray_getinfo_clpi(struct bluray *bd, BLURAY_PROGRAMME_INFO_S *programmes);

#ifdef __cplusplus
}
#endif

#endif /* ORVANT_BLURAY_H */
