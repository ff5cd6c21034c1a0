#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# A stand-in for a device vendor's sysroot: a copy of the files of Debian's
# armhf C library, kernel headers and libbluray headers, in the multiarch
# layout (usr/lib/arm-linux-gnueabihf, usr/include/arm-linux-gnueabihf;
# lib a link to usr/lib, as in a merged-/usr root). It holds libbluray.pc
# but none of the .pc files that libbluray.pc requires privately, as a
# vendor's root that carries the library and its headers alone.
#   vendor_sysroot.sh DEST
set -euo pipefail
dest="$1"
packages=(libc6:armhf libc6-dev:armhf linux-libc-dev:armhf libbluray-dev:armhf libbluray2:armhf)

mkdir -p "$dest/usr/lib" "$dest/usr/bin"
ln -sfn usr/lib "$dest/lib"
ln -sfn usr/bin "$dest/bin"
dpkg -L "${packages[@]}" | grep -vE '^/usr/share/(doc|man|lintian)/' |
    while read -r path; do [ -d "$path" ] && [ ! -L "$path" ] || printf '%s\n' "$path"; done |
    tar -cf - --no-recursion -P -T - | tar -xf - -P --transform="s|^/|$dest/|" --keep-directory-symlink
