#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# include/README.md's table of the plug-in's exported functions against the
# built file: every function the plug-in exports has its row and every row
# names an exported function; its last column says how the plug-in itself
# refers to it, which the file's dynamic relocations show: "calls" (a
# procedure linkage slot), "table" (an address in data, the descriptor's
# protocol table) or "none".
#   exports_test.sh PLUGIN README
set -uo pipefail
source "$(dirname "$0")/checks.sh"
plugin="$1" readme="$2"

# The functions of the dynamic symbol table that the file defines and exports.
exported() {
    readelf --dyn-syms -W "$plugin" |
        awk '$4 == "FUNC" && ($5 == "GLOBAL" || $5 == "WEAK") && $6 == "DEFAULT" && $7 != "UND" { sub(/@.*/, "", $8); print $8 }' |
        sort -u
}
# NAME KIND for each relocation against a symbol: calls or table.
references() {
    readelf -r -W "$plugin" | awk 'NF >= 5 && $3 ~ /^R_/ {
        kind = $3 ~ /JUMP_SLOT/ ? "calls" : "table"
        sub(/@.*/, "", $5)
        print $5, kind
    }' | sort -u
}
# NAME REFERENCE for each row of the table.
rows() { sed -n 's/^| `\([A-Za-z_][A-Za-z0-9_]*\)` | .* | \(calls\|table\|none\) |$/\1 \2/p' "$readme" | sort -u; }

exported >"$scratch/exported"
references >"$scratch/references"
rows >"$scratch/rows"
check "the plug-in exports functions ($(wc -l <"$scratch/exported"))" test -s "$scratch/exported"
check "the README's table has rows ($(wc -l <"$scratch/rows"))" test -s "$scratch/rows"
check "the README counts them right" \
    grep -q "and the $(wc -l <"$scratch/exported") functions below" "$readme"
while read -r name; do
    row="$(awk -v n="$name" '$1 == n { print $2 }' "$scratch/rows")"
    check "$name is in the README's table" test -n "$row"
    [ -n "$row" ] || continue
    seen="$(awk -v n="$name" '$1 == n { print $2 }' "$scratch/references" | tr '\n' ' ')"
    check "$name: the plug-in's references are '$row' (relocations: ${seen:-none})" test "${seen:-none }" = "$row "
done <"$scratch/exported"
while read -r name _; do
    check "the table's $name is exported" grep -qx "$name" "$scratch/exported"
done <"$scratch/rows"
finish
