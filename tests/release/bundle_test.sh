#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The device bundle as a device gets it: made from this build, unpacked into
# a scratch folder, and its qohost run there under the emulator, finding the
# plug-in and the stand-in library beside itself and nothing from the build
# folder (the emulator's prefix gives the C library and libbluray): the
# build tree and the sources are hidden while it runs. Its modes are 0755 and
# 0644, and its README.txt names the library versions that qohost and the
# stand-in library need, as objdump -T reads them from the files.
#   bundle_test.sh SOURCE_DIR BUILD_DIR BUNDLE_SETTINGS MKDISC EMULATOR...
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source_dir="$1" build="$2" settings="$3" mkdisc="$4"
shift 4
emulator=("$@")

if ! cmake -DQO_BUNDLE_SETTINGS="$settings" -DQO_OUTPUT_DIR="$scratch/made" -P "$source_dir/cmake/bundle.cmake" \
    >"$scratch/bundle.log" 2>&1; then
    cat "$scratch/bundle.log"
    fail "making the bundle"
    finish
    exit 1
fi
tarballs=("$scratch"/made/*.tar.gz)
check "one tarball: $(basename "${tarballs[0]}")" test "${#tarballs[@]}" -eq 1 -a -f "${tarballs[0]}"
check "its folders and programs are 0755, its other files 0644" tar_modes "${tarballs[0]}"
mkdir -p "$scratch/device"
tar -xzf "${tarballs[0]}" -C "$scratch/device"
folder="$scratch/device/$(basename "${tarballs[0]}" .tar.gz)"

# The newest version of each kind that the tools' files need, e.g. GLIBCXX_3.4.29.
newest_needed() { objdump -T "$folder/qohost" "$folder/libbluray_ext.so" | grep -oE "\($1_[0-9.]+\)" | tr -d '()' | sort -V | tail -1; }
for kind in GLIBC GLIBCXX CXXABI GCC; do
    version="$(newest_needed "$kind")"
    check "README.txt names $version, the newest $kind version qohost and the stand-in need" \
        grep -qE "(^| |\()$version( |\)|$)" "$folder/README.txt"
done

check "the bundle holds qohost, the two libraries and README.txt" \
    test "$(cd "$folder" && ls | tr '\n' ' ')" = "README.txt libbluray_ext.so libbluraydemuxer.so qohost "
check "qohost's RUNPATH is \$ORIGIN" test "$(runpath "$folder/qohost")" = '$ORIGIN'
for file in qohost libbluraydemuxer.so libbluray_ext.so; do
    check "$file is 32-bit ARM code" bash -c "file -b '$folder/$file' | grep -q 'ELF 32-bit LSB .*ARM, EABI5'"
    check "README.txt says where $file goes" grep -q "^  $file " "$folder/README.txt"
done

disc="$scratch/disc"
check "mkdisc makes a disc" bash -c "$(printf '%q ' "${emulator[@]}" "$mkdisc") --preset basic '$disc' >/dev/null"
cd "$folder" || exit 1
hidden_folders=("$source_dir" "$build")
check "the build tree and the sources can be hidden" hidden bash -c "! test -e '$build/CMakeCache.txt'"
hidden "${emulator[@]}" -E LD_DEBUG=files ./qohost info "bluray:$disc" >"$scratch/info.out" 2>"$scratch/info.err"
check "the bundle's qohost info succeeds" test $? -eq 0
check "and prints the title's duration" grep -q '^duration  0:03:20.000' "$scratch/info.out"
for library in libbluray_ext.so libbluraydemuxer.so; do
    check "and runs the bundle's $library" grep -qx "$folder/$library" <(initialised "$scratch/info.err")
done
check "and nothing from the build folder" bash -c "! grep -q '$build' '$scratch/info.err'"
hidden "${emulator[@]}" ./qohost play "bluray:$disc" >"$scratch/play.out" 2>&1
check "the bundle's qohost plays the whole title" grep -q '(100.0% of the title' "$scratch/play.out"
hidden "${emulator[@]}" ./qohost --version >"$scratch/version.out" 2>&1
check "the bundle's qohost --version names the plug-in beside it" \
    grep -qx "plug-in file: $folder/libbluraydemuxer.so" "$scratch/version.out"
check "and the bundle's version" grep -qx "qohost $(sed -n 's/^set(PROJECT_VERSION "\(.*\)")$/\1/p' "$settings")" \
    "$scratch/version.out"
check "no file of the bundle names the build or the source folder" \
    bash -c "! grep -rlF -e '$build' -e '$source_dir' '$folder'"
cat "$scratch/version.out"
cat "$scratch/info.out" "$scratch/play.out"
finish
