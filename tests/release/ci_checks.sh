#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The release checks that need both architectures' builds, run by
# scripts/test after its suites (a full double release build is
# `scripts/release --check`, too slow for every run):
# - the plug-in-only armhf build (QO_PLUGIN_ONLY=ON, the tools' and tests'
#   dependencies made unfindable) builds, passes its own tests, and its
#   plug-in passes the frame tests' checks of exports, NEEDED and undefined
#   symbols; it is byte-identical to the full armhf build's plug-in, built
#   in another folder at another time (debug information included);
# - packages made twice from the amd64 build, in two folders, are
#   byte-identical;
# - the amd64 and armhf packages install side by side (coinstall_test.sh).
#   ci_checks.sh SOURCE_DIR HOST_BUILD ARMHF_BUILD PLUGIN_ONLY_BUILD JOBS
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/checks.sh"
source_dir="$1" host="$2" armhf="$3" plugin_only="$4" jobs="$5"
emulator=(qemu-arm -L /usr/arm-linux-gnueabihf)

echo "=== plug-in-only armhf build"
# A REQUIRED find_package of a disabled package fails the configure.
if cmake -S "$source_dir" -B "$plugin_only" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/armhf-toolchain.cmake" -DQO_PLUGIN_ONLY=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DQO_GLIBC_FLOOR=2.4 >"$scratch/configure.log" 2>&1 &&
    cmake --build "$plugin_only" -j "$jobs" >"$scratch/build.log" 2>&1; then
    check "the plug-in-only build configures and builds without the tools' dependencies" true
else
    cat "$scratch/configure.log" "$scratch/build.log" | tail -30
    fail "the plug-in-only build configures and builds without the tools' dependencies"
fi
plugin="$plugin_only/component/libbluraydemuxer.so"
floor() { cmake -DREADELF=readelf -DFILE="$plugin" -DFLOOR="$1" -P "$source_dir/cmake/glibc_floor.cmake"; }
check "the plug-in needs no newer C library than the build's floor, glibc 2.4" floor 2.4
refused() { ! floor "$1" >/dev/null 2>&1; }
check "and the floor check refuses an older one (2.3)" refused 2.3
(cd "$plugin_only" && ctest -j "$jobs" >"$scratch/ctest.log" 2>&1)
check "its own tests pass ($(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$scratch/ctest.log"))" \
    grep -q '100% tests passed' "$scratch/ctest.log"
QO_PLUGIN_FILE="$plugin" "${emulator[@]}" -E QO_PLUGIN_FILE="$plugin" "$armhf/tests/frame/frame_test" \
    --gtest_filter='LibraryFileTest.*' >"$scratch/frame.log" 2>&1
check "its plug-in: exports, NEEDED and undefined symbols as the frame tests want" test $? -eq 0
grep -E '^\[  (FAILED|PASSED) ' "$scratch/frame.log"
dest="$scratch/installed"
cmake --install "$plugin_only" --prefix "$dest" >/dev/null 2>&1
check "it installs the plug-in and the kit headers only" \
    test "$(cd "$dest" && find . -type f | sort | sed -E 's|^\./||; s|include/bluraydemuxer/.*|HEADER|' | uniq | tr '\n' ' ')" = \
    "HEADER lib/arm-linux-gnueabihf/bluraydemuxer/libbluraydemuxer.so lib/arm-linux-gnueabihf/pkgconfig/bluraydemuxer.pc "
check "the plug-in is byte-identical to the full armhf build's (another folder, another time)" \
    cmp "$plugin" "$armhf/component/libbluraydemuxer.so"

echo "=== packages twice, and side by side"
for tree in "$host:once" "$host:twice" "$armhf:once"; do
    (cd "${tree%%:*}" && cpack -G DEB -B "$scratch/${tree##*:}" >"$scratch/cpack.log" 2>&1) ||
        { cat "$scratch/cpack.log"; fail "cpack in ${tree%%:*}"; }
done
for deb in "$scratch"/once/*_amd64.deb; do
    check "$(basename "$deb") made twice is byte-identical" cmp "$deb" "$scratch/twice/$(basename "$deb")"
done
bash "$here/coinstall_test.sh" "$scratch/once" >"$scratch/coinstall.log" 2>&1
coinstalled=$?
check "the amd64 and armhf packages install side by side ($(tail -1 "$scratch/coinstall.log"))" test "$coinstalled" -eq 0
grep FAILED "$scratch/coinstall.log"

echo "release: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
