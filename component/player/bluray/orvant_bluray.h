/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Programme and stream records exchanged with the platform's disc library,
 * and its three extension operations: declared for hosts and disc libraries
 * alike in include/. */
#ifndef ORVANT_BLURAY_H
#define ORVANT_BLURAY_H

#include "qo_bluray_ext.h"

#endif /* ORVANT_BLURAY_H */
