#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The amd64 and the armhf plug-in, stand-in and -dev packages installed side
# by side, as a cross-developer has them: a scratch dpkg database (its own
# --root and --admindir, armhf added to it) takes both architectures, and
# the files of both are there. Dependencies outside the project are not in
# the scratch database and are not checked here (--force-depends).
#   coinstall_test.sh DEB_FOLDER   (the *_amd64.deb and *_armhf.deb of one version)
set -uo pipefail
source "$(dirname "$0")/checks.sh"
folder="$1"

root="$scratch/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/updates" "$admin/info"
touch "$admin/status" "$admin/available"
dpkg=(dpkg --root="$root" --admindir="$admin" --force-depends --force-not-root --force-script-chrootless)
"${dpkg[@]}" --add-architecture amd64
"${dpkg[@]}" --add-architecture armhf
check "the scratch database knows armhf" grep -qx armhf <("${dpkg[@]}" --print-foreign-architectures)

declare -A triplet=([amd64]=x86_64-linux-gnu [armhf]=arm-linux-gnueabihf)
for package in bluraydemuxer bluraydemuxer-ext bluraydemuxer-dev; do
    debs=("$folder/${package}"_*_amd64.deb "$folder/${package}"_*_armhf.deb)
    check "$package: both architectures' packages are there" test -f "${debs[0]}" -a -f "${debs[1]}"
    "${dpkg[@]}" -i "${debs[@]}" >"$scratch/$package.log" 2>&1
    check "$package: amd64 and armhf install together" test $? -eq 0
    grep -iE 'error|replac|over \(' "$scratch/$package.log"
    for arch in amd64 armhf; do
        check "$package:$arch is installed" \
            test "$("${dpkg[@]}" -s "$package:$arch" 2>/dev/null | sed -n 's/^Status: //p')" = "install ok installed"
    done
done
for arch in amd64 armhf; do
    lib="$root/usr/lib/${triplet[$arch]}/bluraydemuxer"
    check "the $arch plug-in and stand-in library are in place" test -f "$lib/libbluraydemuxer.so" -a -f "$lib/libbluray_ext.so"
    check "the $arch pkg-config files are in place" test -f "$root/usr/lib/${triplet[$arch]}/pkgconfig/bluraydemuxer-host.pc"
done
check "the shared headers are in place" test -f "$root/usr/include/bluraydemuxer/qo_version.h"
finish
