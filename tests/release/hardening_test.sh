#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The hardening of the plug-in, the stand-in extension library and the tools,
# read from the built files: read-only relocations bound at load (RELRO,
# BIND_NOW), no text relocations, position-independent executables, the
# stack protector and (outside sanitizer builds) the fortified C-library
# calls. Works on ELF files of any target.
#   hardening_test.sh PLUGIN [EXT QOHOST MKDISC [sanitized]]
# (the plug-in alone for the plug-in-only build)
set -uo pipefail
source "$(dirname "$0")/checks.sh"
plugin="$1" ext="${2:-}" qohost="${3:-}" mkdisc="${4:-}" sanitized="${5:-}"
files=("$plugin")
fortified=("$plugin")
if [ -n "$ext" ]; then
    files+=("$ext" "$qohost" "$mkdisc")
    fortified+=("$qohost" "$mkdisc")
fi

for file in "${files[@]}"; do
    name="$(basename "$file")"
    check "$name: RELRO segment" bash -c "readelf -l -W '$file' | grep -q GNU_RELRO"
    check "$name: bound at load (BIND_NOW)" bash -c "readelf -d '$file' | grep -Eq 'BIND_NOW|Flags:.* NOW'"
    check "$name: no text relocations" bash -c "! readelf -d '$file' | grep -q TEXTREL"
    check "$name: position-independent (ELF type DYN)" bash -c "readelf -h '$file' | grep -q 'Type: *DYN'"
    check "$name: stack protector (__stack_chk_fail)" bash -c "readelf --dyn-syms -W '$file' | grep -q ' __stack_chk_fail'"
done
if [ "$sanitized" != sanitized ]; then
    # The stand-in library makes no call that the C library fortifies.
    for file in "${fortified[@]}"; do
        check "$(basename "$file"): fortified calls (__*_chk)" bash -c "readelf --dyn-syms -W '$file' | grep -Eq ' __[a-z]+_chk'"
    done
    # The hardening adds no library to the plug-in: what it leaves undefined
    # comes from the C library (the frame tests check the whole list).
    check "plug-in needs the C library only" test "$(needed "$plugin")" = "libc.so.6"
fi
finish
