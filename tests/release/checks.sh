# SPDX-License-Identifier: LGPL-2.1-or-later
# Shared by the release tests: one line per failed check, a summary, and a
# scratch folder removed on exit.
failures=0
passes=0
check() {  # description, command...
    local what="$1"
    shift
    if "$@"; then
        echo "ok      $what"
        passes=$((passes + 1))
    else
        echo "FAILED  $what"
        failures=$((failures + 1))
    fi
}
fail() { echo "FAILED  $*"; failures=$((failures + 1)); }
finish() {
    echo "$failures failed check(s)"
    [ "$failures" -eq 0 ]
}
scratch="$(mktemp -d /tmp/qo-release-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

# The dynamic-section entries of an ELF file, one per line, e.g. "NEEDED libc.so.6".
dynamic() { readelf -d -W "$1" | sed -n 's/^ *0x[0-9a-f]* (\([A-Z_0-9]*\)) *\(.*\)$/\1 \2/p'; }
needed() { dynamic "$1" | sed -n 's/^NEEDED Shared library: \[\(.*\)\]$/\1/p'; }
runpath() { dynamic "$1" | sed -n 's/^RUNPATH Library runpath: \[\(.*\)\]$/\1/p'; }
# The newest GLIBC_ version an ELF file needs.
glibc_needed() { readelf -V -W "$1" | grep -o 'Name: GLIBC_[0-9.]*' | sed 's/Name: GLIBC_//' | sort -V | tail -1; }
version_at_least() { [ "$(printf '%s\n%s\n' "$2" "$1" | sort -V | head -1)" = "$2" ]; }  # have, want
# The libraries whose initialisers ran, as real paths, from an LD_DEBUG=files trace.
initialised() { sed -n 's/^.*calling init: //p' "$1" | xargs -r realpath -m; }

# hidden CMD...: runs CMD with the folders of hidden_folders (set by the
# test) hidden under empty ones, in a mount namespace of its own, so that
# only files outside them can be found. A folder inside another is hidden
# with it.
hidden_folders=()
hidden() {
    local mounts="" folder
    for folder in "${hidden_folders[@]}"; do
        local inside=0 other
        for other in "${hidden_folders[@]}"; do
            [[ "$other" != "$folder" && "$folder" == "$other"/* ]] && inside=1
        done
        [ "$inside" = 1 ] || mounts+="mount -t tmpfs qo-hidden '$folder' && "
    done
    "${namespace[@]}" sh -c "$mounts exec \"\$@\"" hidden "$@"
}
# As root a mount namespace of its own; otherwise inside a user namespace.
namespace=(unshare -m --propagation private)
"${namespace[@]}" true 2>/dev/null || namespace=(unshare -rm)

# doc_blocks FILE MARKER: the shell blocks of FILE that follow a line MARKER
# (an HTML comment, invisible in the rendered text), one after the other, as
# one script.
doc_blocks() {
    awk -v marker="$2" '
        $0 == marker { armed = 1; next }
        armed && !inside && /^```/ { inside = 1; next }
        inside && /^```/ { inside = 0; armed = 0; print ""; next }
        inside { print }' "$1"
}
# standard_modes: reads `tar -tv` lines; fails, naming them, on any entry
# that is not a folder or program of 0755 or a file of 0644.
standard_modes() {
    local listing odd
    listing="$(cat)"
    [ -n "$listing" ] || { echo "no entries"; return 1; }
    odd="$(grep -vE '^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) ' <<<"$listing")"
    [ -z "$odd" ] || { printf '%s\n' "$odd" | head -5; return 1; }
}
# tar_modes TARBALL, deb_modes DEB: the modes of a tarball's entries, of a
# package's files and of its control files.
tar_modes() { tar -tvzf "$1" | standard_modes; }
deb_modes() { { dpkg-deb --fsys-tarfile "$1" | tar -tv; dpkg-deb --ctrl-tarfile "$1" | tar -tv; } | standard_modes; }
