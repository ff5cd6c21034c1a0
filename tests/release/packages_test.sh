#!/usr/bin/env bash
# The Debian packages as an integrator takes them: cpack makes them from this
# build; their control fields, contents and files are checked and lintian
# reads them. On the build machine's own architecture ("run") they are
# unpacked into a scratch root (dpkg -x): the installed mkdisc makes a disc,
# the installed qohost plays it with the installed plug-in, and the example
# host is built against the installed headers through pkg-config.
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
tools_deb="$scratch/out/bluraydemuxer-tools_${version}_${arch}.deb"
debs=("$plugin_deb" "$dev_deb" "$tools_deb")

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
done

lib="usr/lib/$triplet/bluraydemuxer"
docs() { echo "usr/share/doc/$1/changelog.gz" "usr/share/doc/$1/copyright"; }
check "plug-in package: the plug-in and its documents" \
    same_list "$plugin_deb" "$lib/libbluraydemuxer.so" $(docs bluraydemuxer)
headers=()
for h in qo_type.h qo_svr_format.h qo_audio_codec.h qo_unf_common.h qo_unf_avplay.h qo_format_entry.h \
    qo_bluray_ext.h qo_layout_table.h qo_layout_check.h; do
    headers+=("usr/include/bluraydemuxer/$h")
done
check "dev package: the host headers, the pkg-config file and its documents" \
    same_list "$dev_deb" "${headers[@]}" "usr/lib/$triplet/pkgconfig/bluraydemuxer.pc" $(docs bluraydemuxer-dev)
check "tools package: qohost, mkdisc, the stand-in library, manual pages, documents" \
    same_list "$tools_deb" usr/bin/qohost usr/bin/mkdisc "$lib/libbluray_ext.so" \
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
check "the tools depend on this plug-in version and on libbluray2" \
    matches "$tools_depends" "^bluraydemuxer \(= $version\), libbluray2 \(>= 1:[0-9.]+\), "
check "the dev package depends on this plug-in version" test "$(field "$dev_deb" Depends)" = "bluraydemuxer (= $version)"
tools_glibc="$(sed -E 's/.*libc6 \(>= ([0-9.]+)\).*/\1/' <<<"$tools_depends")"
declare -A package_of=([libbluray.so.2]=libbluray2 [libstdc++.so.6]=libstdc++6 [libgcc_s.so.1]=libgcc-s1
    [libc.so.6]=libc6 [libm.so.6]=libc6 [ld-linux-armhf.so.3]=libc6 [ld-linux-x86-64.so.2]=libc6)
for file in usr/bin/qohost usr/bin/mkdisc "$lib/libbluray_ext.so"; do
    check "$file: its C library version is in Depends" version_at_least "$tools_glibc" "$(glibc_needed "$root/$file")"
    for library in $(needed "$root/$file"); do
        [ "$library" = libbluray_ext.so ] && continue # shipped beside it
        check "$file needs $library: its package is in Depends" \
            lists "$tools_depends" "${package_of[$library]:-unknown package of $library}"
    done
done
check "installed qohost finds the stand-in library through its RUNPATH" \
    test "$(runpath "$root/usr/bin/qohost")" = "\$ORIGIN/../lib/$triplet/bluraydemuxer"

if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "${debs[@]}" >"$scratch/lintian.log" 2>&1
    check "lintian: no error and no warning" test $? -eq 0
    grep -E '^[EWI]:' "$scratch/lintian.log"
else
    fail "lintian is missing (scripts/setup installs it)"
fi

if [ "$mode" = run ]; then
    disc="$scratch/disc"
    check "installed mkdisc makes a disc" bash -c "'$root/usr/bin/mkdisc' --preset basic '$disc' >/dev/null"
    # The loader's own trace says where every library came from.
    LD_DEBUG=files "$root/usr/bin/qohost" info "bluray:$disc" >"$scratch/info.out" 2>"$scratch/info.err"
    check "installed qohost info succeeds" test $? -eq 0
    check "and prints the title's duration" grep -q '^duration  0:03:20.000' "$scratch/info.out"
    for library in libbluray_ext.so libbluraydemuxer.so; do
        check "and runs the installed $library" grep -qx "$root/$lib/$library" <(initialised "$scratch/info.err")
    done
    check "and nothing from the build folder" bash -c "! grep -q '$build' '$scratch/info.err'"
    "$root/usr/bin/qohost" play "bluray:$disc" >"$scratch/play.out" 2>&1
    check "installed qohost plays the whole title" grep -q '(100.0% of the title' "$scratch/play.out"

    export PKG_CONFIG_PATH="$root/usr/lib/$triplet/pkgconfig"
    cflags="$(pkg-config --cflags bluraydemuxer)"
    plugin="$(pkg-config --variable=plugin bluraydemuxer)"
    check "pkg-config names the installed plug-in" test "$(realpath "$plugin")" = "$root/$lib/libbluraydemuxer.so"
    ${CC:-cc} -std=c99 -pedantic-errors -Wall $cflags "$source/examples/example_host.c" -o "$scratch/example_host" \
        -L"$root/$lib" -Wl,-rpath,"$root/$lib" -Wl,--no-as-needed -lbluray_ext -lbluray -ldl >"$scratch/cc.log" 2>&1
    check "the example host builds as C99 against the installed headers" test $? -eq 0
    "$scratch/example_host" "$plugin" "bluray:$disc" >"$scratch/example.out" 2>&1
    check "and plays and seeks the disc with the installed plug-in" test $? -eq 0
    cat "$scratch/cc.log" "$scratch/example.out"
fi
finish
