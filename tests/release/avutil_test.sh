#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# include/README.md's word on av_strstart, as a host linked with libavutil
# meets it: the plug-in's definition and libavutil's agree (avutil_test.c),
# and the dynamic loader binds the plug-in's call to libavutil's, the
# binding that the README documents and that the plug-in keeps.
#   avutil_test.sh AVUTIL_TEST PLUGIN
set -uo pipefail
source "$(dirname "$0")/checks.sh"
host="$1" plugin="$2"

LD_DEBUG=bindings "$host" "$plugin" >"$scratch/out" 2>"$scratch/trace"
check "the plug-in's av_strstart and _strstart mean what libavutil's av_strstart means ($(cat "$scratch/out"))" test $? -eq 0
grep '^avutil_test: ' "$scratch/trace"
check "the plug-in's call to av_strstart binds to libavutil's" \
    grep -qE "binding file [^ ]*libbluraydemuxer\.so .* to [^ ]*libavutil\.so\.[0-9]+ .*symbol \`av_strstart'" "$scratch/trace"
finish
