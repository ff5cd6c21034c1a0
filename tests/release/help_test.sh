#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# A tool's help and its manual page say the same: every command, option and
# exit code that TOOL --help lists appears in the manual page and, for a
# tool with commands, in the help of each command (TOOL COMMAND --help,
# which must be that command's alone); every option and exit code the
# manual page lists appears in --help. The lists are read from the texts, so
# an addition to one that misses the other fails, naming what is missing.
#   help_test.sh TOOL MANPAGE
set -uo pipefail
source "$(dirname "$0")/checks.sh"
tool="$1" manpage="$2"
name="$(basename "$tool")"

"$tool" --help >"$scratch/help" 2>&1
check "$name --help succeeds" test $? -eq 0
# The manual page as text: roff escapes and font changes taken out.
sed -e '/^\.\(TP\|PD\)\( .*\)\?$/d' -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(em/--/g' -e 's/^\.[A-Z][A-Z]* *//' "$manpage" >"$scratch/man"

# Options: every -x or --word in the text.
options_of() { grep -oE '(^|[^a-zA-Z0-9-])--?[a-zA-Z][a-zA-Z0-9-]*' "$1" | sed -E 's/^[^-]*//' | sort -u; }
# Exit codes: "  N  text" lines of the help's exit-code list, ".IP N"/"N  text"
# lines of the page's EXIT STATUS section; mkdisc's "Exit status: 0 done, ..." line.
help_codes() {
    { sed -n '/^exit codes:/,/^$/p' "$1" | grep -oE '^ *[0-9]+ ' | tr -d ' '
      grep -oE '^Exit status: .*' "$1" | grep -oE '[0-9]+ [a-z]' | grep -oE '^[0-9]+'; } | sort -un
}
man_codes() { sed -n '/^EXIT STATUS/,/^SEE ALSO/p' "$scratch/man" | grep -oE '^[0-9]+( |$)' | tr -d ' ' | sort -un; }
# Commands: the words the help lists under "commands:".
commands_of() { sed -n '/^commands:/,/^$/p' "$1" | grep -oE '^  [a-z]+ ' | tr -d ' ' | sort -u; }

help_options="$(options_of "$scratch/help")"
man_options="$(options_of "$scratch/man")"
codes="$(help_codes "$scratch/help")"
check "--help lists options" test -n "$help_options"
check "--help lists exit codes" test -n "$codes"
for option in $help_options; do
    check "option $option of --help is in the manual page" grep -qxF -- "$option" <<<"$man_options"
done
for option in $man_options; do
    check "option $option of the manual page is in --help" grep -qxF -- "$option" <<<"$help_options"
done
for code in $codes; do
    check "exit code $code of --help is in the manual page" grep -qx "$code" <(man_codes)
done
for code in $(man_codes); do
    check "exit code $code of the manual page is in --help" grep -qx "$code" <<<"$codes"
done

for command in $(commands_of "$scratch/help"); do
    check "command $command is in the manual page" grep -qw "$command" "$scratch/man"
    "$tool" "$command" --help >"$scratch/help.$command" 2>&1
    check "$name $command --help succeeds" test $? -eq 0
    check "$name $command --help is not the whole help" bash -c "! cmp -s '$scratch/help' '$scratch/help.$command'"
    check "$name $command --help names $command in its usage" grep -q "^usage: .* $command " "$scratch/help.$command"
    for other in $(commands_of "$scratch/help"); do
        [ "$other" = "$command" ] && continue
        check "$name $command --help leaves out $other" bash -c "! grep -q '^usage: .* $other ' '$scratch/help.$command'"
    done
    for code in $codes; do
        check "$name $command --help lists exit code $code" \
            grep -qx "$code" <(sed -n '/^exit codes:/,/^$/p' "$scratch/help.$command" | grep -oE '^ *[0-9]+ ' | tr -d ' ')
    done
done
# Each option of --help belongs to some command's help or to all of them.
if [ -n "$(commands_of "$scratch/help")" ]; then
    cat "$scratch"/help.* >"$scratch/commands"
    for option in $help_options; do
        check "option $option is in a command's own help" grep -qxF -- "$option" <(options_of "$scratch/commands")
    done
fi
finish
