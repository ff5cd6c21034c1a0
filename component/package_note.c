/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The package that this plug-in file belongs to, as an ELF note that
 * `readelf -n` shows without loading the file (the ".note.package"
 * convention: owner "FDO", type 0xcafe1a7e, a JSON text). The descriptor's
 * version is fixed by the host interface; this one is the release's. */
#include "qo_version.h"

#define QO_STRINGIFY(x) #x
#define QO_TEXT(x) QO_STRINGIFY(x)

__asm__(".pushsection .note.package,\"a\",%note\n"
        " .balign 4\n"
        " .long 4\n"
        " .long 2f - 1f\n"
        " .long 0xcafe1a7e\n"
        " .asciz \"FDO\"\n"
        "1: .asciz "
        "\"{\\\"type\\\":\\\"deb\\\",\\\"name\\\":\\\"bluraydemuxer\\\",\\\"version\\\":\\\"" BLURAYDEMUXER_VERSION
        "\\\",\\\"architecture\\\":\\\"" QO_TEXT(QO_DEB_ARCH) "\\\"}\"\n"
                                                              "2: .balign 4\n"
                                                              " .popsection\n");
