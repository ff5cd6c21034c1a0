#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Every example command in the texts quotes its locators: a shell reads the
# ? of bluray:PATH?playlist=N as a pattern, and zsh refuses the line
# ("no matches found"). Read are the command lines of the Markdown files'
# code blocks and inline code, the manual pages' .EX blocks and the device
# bundle's README; a command line is one that runs qohost, example_host,
# ffmpeg, ffprobe or ffplay. Each bluray: on it (comments left out) must
# follow a ' or a ".
#   locators_test.sh SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source_dir="$1"

# FILE:LINE: TEXT for each unquoted locator of a command line.
unquoted() {
    awk '
        function report(text) {
            sub(/[ \t]#.*$/, "", text)   # a shell comment
            if (text !~ /(^|[ \/`(])(qohost|example_host|example_host-armhf|ffmpeg|ffprobe|ffplay)( |$)/) return
            rest = text
            while (match(rest, /bluray:[^ \t]/)) {
                before = RSTART > 1 ? substr(rest, RSTART - 1, 1) : ""
                if (before != "\047" && before != "\"") { printf "%s:%d: %s\n", FILENAME, FNR, $0; return }
                rest = substr(rest, RSTART + 7)
            }
        }
        FNR == 1 { fence = 0; example = 0; carried = "" }
        FILENAME ~ /\.md$/ && /^ *```/ { fence = !fence; next }
        FILENAME ~ /\.md$/ && fence { line = $0; sub(/^\$ /, "", line); report(line); next }
        FILENAME ~ /\.md$/ {
            # Inline code, also when a span goes on to the next line.
            line = carried == "" ? $0 : carried " " $0
            while (match(line, /`[^`]+`/)) {
                span = substr(line, RSTART + 1, RLENGTH - 2)
                line = substr(line, RSTART + RLENGTH)
                report(span)
            }
            carried = (line ~ /`/ && $0 != "") ? substr(line, index(line, "`")) : ""
            next
        }
        FILENAME ~ /\.1$/ && /^\.EX/ { example = 1; next }
        FILENAME ~ /\.1$/ && /^\.EE/ { example = 0; next }
        FILENAME ~ /\.1$/ && example {
            line = $0
            gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\\(dq/, "\"", line)
            report(line)
            next
        }
        FILENAME ~ /README\.txt\.in$/ && /^  \.\// { report($0) }
    ' "$@"
}

mapfile -t texts < <(cd "$source_dir" && find . -path ./build -prune -o \( -name '*.md' -o -path './packaging/*.1' \
    -o -path './packaging/*README.txt.in' \) -type f -print | sort)
check "there are texts to read (${#texts[@]})" test "${#texts[@]}" -gt 10
found="$(cd "$source_dir" && unquoted "${texts[@]}")"
check "every example command quotes its locators" test -z "$found"
[ -z "$found" ] || printf '%s\n' "$found"

# The reader finds what it looks for: an unquoted locator in each kind of text.
mkdir -p "$scratch/t/packaging"
printf '```sh\nqohost play bluray:/d?playlist=1\n```\n' >"$scratch/t/a.md"
printf 'Run `qohost info bluray:/d` first.\n' >"$scratch/t/b.md"
printf '.EX\nqohost info \\(aqbluray:/d\\(aq\nqohost info bluray:/d\n.EE\n' >"$scratch/t/packaging/q.1"
printf '  ./qohost info bluray:/mnt/disc\n' >"$scratch/t/packaging/device-README.txt.in"
for text in a.md b.md packaging/q.1 packaging/device-README.txt.in; do
    check "an unquoted locator in $text is found" test -n "$(cd "$scratch/t" && unquoted "$text")"
done
printf '```sh\nqohost play "bluray:/d?playlist=1"  # bluray:DISC plays\n```\n' >"$scratch/t/c.md"
check "quoted ones, and locators in comments, are not" test -z "$(cd "$scratch/t" && unquoted c.md)"
finish
