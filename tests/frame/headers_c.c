/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The host headers compiled as C: all five of them, and the layout that the
 * C compiler gives the records, for comparison with the C++ view. */
#include "qo_audio_codec.h"
#include "qo_type.h"
#include "qo_unf_avplay.h"
#include "qo_unf_common.h"
#include "qo_svr_format.h"

#include "qo_layout_check.h"

#include "layout_rows.h"

#define C_OFFSET(record, member, arm, x86_64) {#record "." #member, offsetof(record, member)},
#define C_SIZE(record, arm, x86_64) {"sizeof " #record, sizeof(record)},

const struct FrameLayoutFigure frameLayoutFromC[] = {
    QO_LAYOUT_ROWS(C_OFFSET, C_OFFSET, C_SIZE){NULL, 0},
};
