#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The Debian packages as an integrator takes them: cpack makes them from this
# build; their control fields, contents and files are checked and lintian
# reads them. On the build machine's own architecture ("run") they are
# unpacked into a scratch root (dpkg -x): the installed mkdisc makes a disc,
# the installed qohost plays it with the installed plug-in, and the example
# host that -dev carries is built against the installed headers through
# pkg-config (bluraydemuxer-host), and the installed tools, with the build
# tree and the sources hidden, load the installed plug-in. No installed file
# names the build or source folder; every mode is 0755 or 0644.
#   packages_test.sh BUILD_DIR SOURCE_DIR VERSION DEB_ARCH TRIPLET run|contents
set -uo pipefail
source "$(dirname "$0")/checks.sh"
build="$1" source="$2" version="$3" arch="$4" triplet="$5" mode="$6"

if ! (cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1); then
    cat "$scratch/cpack.log"
    fail "cpack -G DEB"
    finish
    exit 1
fi
plugin_deb="$scratch/out/bluraydemuxer_${version}_${arch}.deb"
dev_deb="$scratch/out/bluraydemuxer-dev_${version}_${arch}.deb"
ext_deb="$scratch/out/bluraydemuxer-ext_${version}_${arch}.deb"
tools_deb="$scratch/out/bluraydemuxer-tools_${version}_${arch}.deb"
debs=("$plugin_deb" "$dev_deb" "$ext_deb" "$tools_deb")
declare -A multiarch=([$plugin_deb]=same [$dev_deb]=same [$ext_deb]=same [$tools_deb]=foreign)

matches() { [[ "$1" =~ $2 ]]; }
field() { dpkg-deb -f "$1" "$2"; }
lists() { [[ ", $1" == *", $2 "* ]]; }  # a Depends line, a package name
files_of() { dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort; }
same_list() { diff <(printf '%s\n' "${@:2}" | sort) <(files_of "$1"); }

for deb in "${debs[@]}"; do
    name="$(basename "$deb")"
    check "$name exists" test -f "$deb"
    check "$name: Architecture $arch" test "$(field "$deb" Architecture)" = "$arch"
    check "$name: Version $version" test "$(field "$deb" Version)" = "$version"
    check "$name: Multi-Arch ${multiarch[$deb]}" test "$(field "$deb" Multi-Arch)" = "${multiarch[$deb]}"
    check "$name: folders and programs 0755, other files 0644" deb_modes "$deb"
done

lib="usr/lib/$triplet/bluraydemuxer"
docs() { echo "usr/share/doc/$1/changelog.gz" "usr/share/doc/$1/copyright"; }
check "plug-in package: the plug-in and its documents" \
    same_list "$plugin_deb" "$lib/libbluraydemuxer.so" $(docs bluraydemuxer)
headers=()
for h in qo_type.h qo_svr_format.h qo_audio_codec.h qo_unf_common.h qo_unf_avplay.h qo_format_entry.h \
    qo_bluray_ext.h qo_layout_table.h qo_layout_check.h qo_version.h; do
    headers+=("usr/include/bluraydemuxer/$h")
done
check "dev package: the host headers, the pkg-config files and its documents" \
    same_list "$dev_deb" "${headers[@]}" "usr/lib/$triplet/pkgconfig/bluraydemuxer.pc" \
    "usr/lib/$triplet/pkgconfig/bluraydemuxer-host.pc" usr/share/doc/bluraydemuxer-dev/examples/example_host.c \
    $(docs bluraydemuxer-dev)
check "ext package: the stand-in library and its documents" \
    same_list "$ext_deb" "$lib/libbluray_ext.so" $(docs bluraydemuxer-ext)
check "tools package: qohost, mkdisc, manual pages, documents" \
    same_list "$tools_deb" usr/bin/qohost usr/bin/mkdisc \
    usr/share/man/man1/qohost.1.gz usr/share/man/man1/mkdisc.1.gz $(docs bluraydemuxer-tools)

root="$scratch/root"
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done

case "$arch" in
amd64) machine="x86-64" ;;
armhf) machine="ARM, EABI5" ;;
*) machine="$arch" ;;
esac
for file in "$lib/libbluraydemuxer.so" "$lib/libbluray_ext.so" usr/bin/qohost usr/bin/mkdisc; do
    description="$(file -b "$root/$file")"
    check "$file is $machine code" matches "$description" "$machine"
    check "$file is stripped" matches "$description" ", stripped"
done

plugin_depends="$(field "$plugin_deb" Depends)"
check "the plug-in package depends on the C library alone: $plugin_depends" \
    matches "$plugin_depends" '^libc6 \(>= [0-9.]+\)$'
check "the plug-in needs the C library alone" test "$(needed "$root/$lib/libbluraydemuxer.so")" = libc.so.6
check "its libc6 version covers what the plug-in needs" \
    version_at_least "$(sed -E 's/.*>= ([0-9.]+).*/\1/' <<<"$plugin_depends")" "$(glibc_needed "$root/$lib/libbluraydemuxer.so")"

tools_depends="$(field "$tools_deb" Depends)"
ext_depends="$(field "$ext_deb" Depends)"
dev_depends="$(field "$dev_deb" Depends)"
check "the tools depend on this plug-in and stand-in version and on libbluray2" \
    matches "$tools_depends" "^bluraydemuxer \(= $version\), bluraydemuxer-ext \(= $version\), libbluray2 \(>= 1:[0-9.]+\), "
check "the stand-in library depends on libbluray2" matches "$ext_depends" "^libbluray2 \(>= 1:[0-9.]+\), "
# What the .pc files require, the dev package depends on.
check "the dev package depends on this plug-in, the stand-in library and libbluray-dev: $dev_depends" \
    matches "$dev_depends" "^bluraydemuxer \(= $version\), bluraydemuxer-ext \(= $version\), libbluray-dev \(>= 1:[0-9.]+\), pkgconf \| pkg-config$"
check "the tools suggest the programs some of their features run" \
    test "$(field "$tools_deb" Suggests)" = "ffmpeg, genisoimage"
declare -A package_of=([libbluray.so.2]=libbluray2 [libstdc++.so.6]=libstdc++6 [libgcc_s.so.1]=libgcc-s1
    [libc.so.6]=libc6 [libm.so.6]=libc6 [ld-linux-armhf.so.3]=libc6 [ld-linux-x86-64.so.2]=libc6)
for entry in "usr/bin/qohost|$tools_depends" "usr/bin/mkdisc|$tools_depends" "$lib/libbluray_ext.so|$ext_depends"; do
    file="${entry%%|*}" depends="${entry#*|}"
    file_glibc="$(sed -E 's/.*libc6 \(>= ([0-9.]+)\).*/\1/' <<<"$depends")"
    check "$file: its C library version is in Depends" version_at_least "$file_glibc" "$(glibc_needed "$root/$file")"
    for library in $(needed "$root/$file"); do
        [ "$library" = libbluray_ext.so ] && library=bluraydemuxer-ext
        check "$file needs $library: its package is in Depends" \
            lists "$depends" "${package_of[$library]:-$library}"
    done
done
check "no installed file names the build or the source folder" \
    bash -c "! grep -rlF -e '$build' -e '$source' '$root'"
check "the plug-in file carries its package version (readelf -n)" \
    bash -c "readelf -n '$root/$lib/libbluraydemuxer.so' | grep -qF '\"name\":\"bluraydemuxer\",\"version\":\"$version\",\"architecture\":\"$arch\"'"
check "installed qohost finds the stand-in library through its RUNPATH" \
    test "$(runpath "$root/usr/bin/qohost")" = "\$ORIGIN/../lib/$triplet/bluraydemuxer"

# The .pc files as installed name /usr, cleanly: a host's RUNPATH is the plug-in folder itself.
pc=(env PKG_CONFIG_PATH="$root/usr/lib/$triplet/pkgconfig" pkg-config)
check "bluraydemuxer.pc names the installed plug-in: /$lib/libbluraydemuxer.so" \
    test "$("${pc[@]}" --variable=plugin bluraydemuxer)" = "/$lib/libbluraydemuxer.so"
host_flags="$("${pc[@]}" --cflags --libs bluraydemuxer-host)"
check "bluraydemuxer-host.pc: the headers' folder, the plug-in folder and its RUNPATH, clean ($host_flags)" \
    matches " $host_flags " " -I/usr/include/bluraydemuxer .* -L/$lib -Wl,-rpath,/$lib "
check "and no path in them walks up a folder" bash -c "! grep -qE '/\.\.?(/| |\$)' <<<'$host_flags'"

if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "${debs[@]}" >"$scratch/lintian.log" 2>&1
    check "lintian: no error and no warning" test $? -eq 0
    grep -E '^[EWI]:' "$scratch/lintian.log"
else
    fail "lintian is missing (scripts/setup installs it)"
fi

hidden_folders=("$source" "$build")

if [ "$mode" = run ]; then
    disc="$scratch/disc"
    check "installed mkdisc makes a disc" bash -c "'$root/usr/bin/mkdisc' --preset basic '$disc' >/dev/null"
    # The scratch root stands for /usr: pkg-config moves the .pc files' paths there.
    moved=("${pc[@]}" --define-variable=prefix="$root/usr")
    plugin="$("${moved[@]}" --variable=plugin bluraydemuxer)"
    check "pkg-config, moved to the scratch root, names the plug-in there" test "$plugin" = "$root/$lib/libbluraydemuxer.so"
    # docs/release.md's line for the example that -dev carries.
    ${CC:-cc} -std=c99 -Wall -Wextra -pedantic -Werror "$root/usr/share/doc/bluraydemuxer-dev/examples/example_host.c" \
        -o "$scratch/example_host" $("${moved[@]}" --cflags --libs bluraydemuxer-host) >"$scratch/cc.log" 2>&1
    check "the installed example host builds as C99 with -Wall -Wextra -pedantic -Werror and bluraydemuxer-host" test $? -eq 0
    check "and its RUNPATH is the plug-in folder, clean" test "$(runpath "$scratch/example_host")" = "$root/$lib"

    check "the build tree and the sources can be hidden (a mount namespace)" hidden true
    check "and hidden, the build tree is gone" hidden bash -c "! test -e '$build/CMakeCache.txt'"
    # The loader's own trace says where every library came from.
    hidden env LD_DEBUG=files "$root/usr/bin/qohost" info "bluray:$disc" >"$scratch/info.out" 2>"$scratch/info.err"
    check "installed qohost info succeeds" test $? -eq 0
    check "and prints the title's duration" grep -q '^duration  0:03:20.000' "$scratch/info.out"
    for library in libbluray_ext.so libbluraydemuxer.so; do
        check "and runs the installed $library" grep -qx "$root/$lib/$library" <(initialised "$scratch/info.err")
    done
    check "and nothing from the build folder" bash -c "! grep -q '$build' '$scratch/info.err'"
    hidden "$root/usr/bin/qohost" play "bluray:$disc" >"$scratch/play.out" 2>&1
    check "installed qohost plays the whole title" grep -q '(100.0% of the title' "$scratch/play.out"
    for tool in qohost mkdisc; do
        hidden "$root/usr/bin/$tool" --version >"$scratch/$tool.version" 2>&1
        check "installed $tool --version succeeds" test $? -eq 0
        check "and names its version, the installed plug-in, the descriptor and libbluray" \
            diff <(printf '%s\n' "$tool $version" "plug-in file: $root/$lib/libbluraydemuxer.so" \
                "descriptor: bluraydemuxer 1.0.0.1" "libbluray: $(pkg-config --modversion libbluray)") \
            "$scratch/$tool.version"
    done
    hidden "$scratch/example_host" "$plugin" "bluray:$disc" >"$scratch/example.out" 2>&1
    check "the example host plays and seeks the disc with the installed plug-in" test $? -eq 0

    # Exit code 11 is every failure of ffmpeg, and the tables say so.
    for run in "seek --thumbs|seek bluray:$disc --at 10 --thumbs $scratch/sheet.png" \
        "a PNG timeline|timeline bluray:$disc -o $scratch/timeline.png"; do
        env PATH=/nonexistent QOHOST_FFMPEG=/nonexistent/ffmpeg "$root/usr/bin/qohost" ${run#*|} >/dev/null 2>&1
        check "installed qohost without ffmpeg: ${run%%|*} exits 11" test $? -eq 11
    done
    "$root/usr/bin/qohost" --help >"$scratch/help" 2>&1
    zcat "$root/usr/share/man/man1/qohost.1.gz" | sed -n '/^11$/{n;p}' >"$scratch/man11"
    for table in help man11; do
        check "the exit codes of $table name seek --thumbs and PNG timelines for 11" \
            grep -qE '(^ 11  |^)ffmpeg .*--thumbs.*PNG timeline' <(sed 's/\\-/-/g' "$scratch/$table")
    done
    cat "$scratch/cc.log" "$scratch/example.out" "$scratch/qohost.version"
fi
finish
