/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Buffer identifiers of the host player. */
#ifndef QO_UNF_AVPLAY_H
#define QO_UNF_AVPLAY_H

typedef enum qoUNF_AVPLAY_BUFID_E {
    QO_UNF_AVPLAY_BUF_ID_ES_VID = 0,
    QO_UNF_AVPLAY_BUF_ID_ES_AUD = 1,
    QO_UNF_AVPLAY_BUF_ID_BUTT = 2
} QO_UNF_AVPLAY_BUFID_E;

#endif /* QO_UNF_AVPLAY_H */
