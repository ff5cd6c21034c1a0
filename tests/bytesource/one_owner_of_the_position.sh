#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# One owner of libbluray's position on the byte source's disc: of the
# plug-in's objects only the cache (bytesource/cache.cpp) may call bd_read,
# bd_seek, bd_seek_time or bd_tell. Every other object that names one of
# them is listed, and the cache must name them (else nm read nothing).
#   one_owner_of_the_position.sh NM OBJECTS...  (each argument may be a ;-list, as CMake passes them)
set -uo pipefail
nm_tool="$1"
shift
objects=()
for list in "$@"; do
    IFS=';' read -ra some <<<"$list"
    objects+=("${some[@]}")
done
owner_seen=0
failed=0
for object in "${objects[@]}"; do
    calls="$("$nm_tool" --undefined-only --format=posix "$object" | awk '{print $1}' |
        grep -E '^(bd_read|bd_seek|bd_seek_time|bd_tell)$' | sort -u | tr '\n' ' ')"
    case "$object" in
    */bytesource/cache.cpp.o)
        [ "$calls" = "bd_read bd_seek bd_seek_time bd_tell " ] && owner_seen=1 ;;
    *)
        if [ -n "$calls" ]; then
            echo "FAILED: ${object##*/CMakeFiles/} moves or asks libbluray's position itself: $calls"
            failed=1
        fi ;;
    esac
done
if [ "$owner_seen" != 1 ]; then
    echo "FAILED: the cache's object is not among the ${#objects[@]} given, or does not call the four"
    failed=1
fi
[ "$failed" = 0 ] && echo "only bytesource/cache calls bd_read, bd_seek, bd_seek_time and bd_tell (${#objects[@]} objects)"
exit "$failed"
