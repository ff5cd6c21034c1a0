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
# - the amd64 and armhf packages install side by side (coinstall_test.sh);
# - a fresh clone of the commit, released by a builder whose umask is 0027,
#   gives the same nine artefacts, byte for byte, as the packages and the
#   bundle of HOST_BUILD and ARMHF_BUILD made under umask 0022, and every
#   mode in them is 0755 or 0644;
# - docs/release.md's install steps run as they stand against that
#   release: apt (simulating) resolves every package they install, and the
#   commands for an installed system run with the packages' files laid
#   over /usr in a mount namespace of their own;
# - docs/release.md's vendor toolchain steps run as they stand in the clone
#   against a copied multiarch sysroot (vendor_sysroot.sh) that holds
#   libbluray's headers and none of the .pc files libbluray.pc requires;
#   without the headers the configure names them.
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
# Made under umask 0022: the reference for the release under umask 0027 below.
for tree in "$host:once" "$host:twice" "$armhf:once"; do
    (umask 0022 && cd "${tree%%:*}" && cpack -G DEB -B "$scratch/${tree##*:}" >"$scratch/cpack.log" 2>&1) ||
        { cat "$scratch/cpack.log"; fail "cpack in ${tree%%:*}"; }
done
(umask 0022 && cmake -DQO_BUNDLE_SETTINGS="$armhf/packaging/bundle_settings.cmake" -DQO_OUTPUT_DIR="$scratch/once" \
    -P "$source_dir/cmake/bundle.cmake" >"$scratch/bundle.log" 2>&1) || { cat "$scratch/bundle.log"; fail "the bundle of $armhf"; }
for deb in "$scratch"/once/*_amd64.deb; do
    check "$(basename "$deb") made twice is byte-identical" cmp "$deb" "$scratch/twice/$(basename "$deb")"
done
bash "$here/coinstall_test.sh" "$scratch/once" >"$scratch/coinstall.log" 2>&1
coinstalled=$?
check "the amd64 and armhf packages install side by side ($(tail -1 "$scratch/coinstall.log"))" test "$coinstalled" -eq 0
grep FAILED "$scratch/coinstall.log"

echo "=== a fresh clone released under umask 0027"
clone="$scratch/clone"
[ -z "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ] ||
    echo "note: $source_dir has uncommitted changes; the clone has the commit alone"
(umask 0027 && git clone -q --no-local "$source_dir" "$clone" &&
    cd "$clone" && QO_SKIP_SETUP=1 QO_JOBS="$jobs" scripts/release) >"$scratch/release.log" 2>&1
released=$?
[ "$released" -eq 0 ] || tail -30 "$scratch/release.log"
check "the clone's release under umask 0027 succeeds, lintian without error or warning" test "$released" -eq 0
check "and the umask took effect in the clone (README.md is 0640)" test "$(stat -c %a "$clone/README.md")" = 640
artefacts=("$clone"/build/release/*.deb "$clone"/build/release/*.tar.gz)
check "it makes nine artefacts" test "${#artefacts[@]}" -eq 9
for artefact in "${artefacts[@]}"; do
    name="$(basename "$artefact")"
    check "$name is byte-identical to the one made under umask 0022" cmp "$artefact" "$scratch/once/$name"
    if [[ "$name" == *.deb ]]; then
        check "$name: folders and programs 0755, other files 0644" deb_modes "$artefact"
    else
        check "$name: folders and programs 0755, other files 0644" tar_modes "$artefact"
    fi
done

echo "=== docs/release.md's install steps"
docs="$clone/docs/release.md"
printf 'APT::Get::Simulate "true";\n' >"$scratch/apt.conf"
doc_blocks "$docs" "<!-- tests/release: run with apt simulating -->" >"$scratch/apt.sh"
check "docs/release.md has the install steps (two apt install lines)" test "$(grep -c '^apt install ' "$scratch/apt.sh")" -eq 2
(cd "$clone" && APT_CONFIG="$scratch/apt.conf" bash -eo pipefail "$scratch/apt.sh") >"$scratch/apt.log" 2>&1
installable=$?
[ "$installable" -eq 0 ] || grep -vE '^(Inst|Conf) |^WARNING|^$' "$scratch/apt.log" | tail -15
check "apt resolves every package the steps install (amd64, and armhf beside it)" test "$installable" -eq 0
for package in bluraydemuxer bluraydemuxer-ext bluraydemuxer-dev; do
    check "and installs $package:armhf" grep -q "^Inst $package:armhf " "$scratch/apt.log"
done
# The packages those lines install, unpacked: the files dpkg would put in place.
installed="$scratch/installed"
for deb in $(grep -oE '\./build/release/[^ ]+\.deb' "$scratch/apt.sh"); do dpkg -x "$clone/$deb" "$installed"; done
check "the steps install seven of the packages (not the armhf tools)" \
    test "$(grep -oE '\./build/release/[^ ]+\.deb' "$scratch/apt.sh" | sort -u | wc -l)" -eq 7
mkdir -p "$scratch/work"
doc_blocks "$docs" "<!-- tests/release: run with the packages installed -->" >"$scratch/installed.sh"
"${namespace[@]}" sh -c 'mount -t overlay qo-installed -o "lowerdir=$1/usr:/usr" /usr && cd "$2" && exec bash -eo pipefail "$3"' \
    overlay "$installed" "$scratch/work" "$scratch/installed.sh" >"$scratch/installed.log" 2>&1
ran=$?
[ "$ran" -eq 0 ] || tail -20 "$scratch/installed.log"
check "the steps for an installed system run as written (the packages laid over /usr)" test "$ran" -eq 0
check "and the example host plays and seeks on amd64 and, under qemu, on armhf" \
    test "$(grep -c 'seek to [0-9]* ms: key frame of [1-9][0-9]* bytes' "$scratch/installed.log")" -eq 2
check "the example host's RUNPATH is the clean plug-in folder" \
    test "$(runpath "$scratch/work/example_host")" = /usr/lib/x86_64-linux-gnu/bluraydemuxer
check "and the armhf one's" test "$(runpath "$scratch/work/example_host-armhf")" = /usr/lib/arm-linux-gnueabihf/bluraydemuxer

echo "=== docs/release.md's vendor toolchain steps, a multiarch sysroot"
sysroot="$scratch/sysroot"
bash "$here/vendor_sysroot.sh" "$sysroot"
check "the sysroot is multiarch: libbluray.pc in usr/lib/arm-linux-gnueabihf/pkgconfig, alone" \
    test "$(ls "$sysroot/usr/lib/arm-linux-gnueabihf/pkgconfig")" = libbluray.pc
mkdir -p "$scratch/home"
fill_in() {  # the four settings of a copied template: Debian's cross compiler, the sysroot
    sed -i -e 's|^set(QO_VENDOR_PREFIX .*|set(QO_VENDOR_PREFIX /usr/bin/arm-linux-gnueabihf-)|' \
        -e "s|^set(QO_VENDOR_SYSROOT .*|set(QO_VENDOR_SYSROOT $1)|" \
        -e 's|^set(QO_VENDOR_PROCESSOR .*|set(QO_VENDOR_PROCESSOR arm)|' \
        -e 's|^set(QO_GLIBC_FLOOR .*|set(QO_GLIBC_FLOOR 2.4)|' "$2"
}
doc_blocks "$docs" "<!-- tests/release: run with a vendor's sysroot -->" |
    sed "/^cp cmake\/vendor-toolchain.cmake.template /a fill_in '$sysroot' ~/device.cmake" >"$scratch/vendor.sh"
check "the vendor steps copy the template first" grep -q '^fill_in ' "$scratch/vendor.sh"
(cd "$clone" && export HOME="$scratch/home" CMAKE_BUILD_PARALLEL_LEVEL="$jobs" && export -f fill_in &&
    bash -eo pipefail "$scratch/vendor.sh") \
    >"$scratch/vendor.log" 2>&1
vendored=$?
[ "$vendored" -eq 0 ] || tail -30 "$scratch/vendor.log"
check "the vendor steps run as written: configure, build, ctest, install" test "$vendored" -eq 0
check "and its own tests pass ($(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$scratch/vendor.log"))" \
    grep -q '100% tests passed' "$scratch/vendor.log"
check "the build took libbluray's headers from the sysroot, named by its multiarch libbluray.pc" \
    grep -qE -- "^-- libbluray's headers: $sysroot/usr/include \(libbluray [0-9.]+, from libbluray.pc's includedir\)" \
    "$scratch/vendor.log"
device_root="$scratch/home/device-root"
check "it installs the plug-in into the multiarch plug-in folder, the kit headers and bluraydemuxer.pc" \
    test "$(cd "$device_root" && find . -type f | sort | sed -E 's|^\./||; s|include/bluraydemuxer/.*|HEADER|' | uniq | tr '\n' ' ')" = \
    "HEADER lib/arm-linux-gnueabihf/bluraydemuxer/libbluraydemuxer.so lib/arm-linux-gnueabihf/pkgconfig/bluraydemuxer.pc "
check "its bluraydemuxer.pc names the install's prefix, clean" \
    grep -qx "prefix=$device_root" "$device_root/lib/arm-linux-gnueabihf/pkgconfig/bluraydemuxer.pc"
vendor_plugin="$device_root/lib/arm-linux-gnueabihf/bluraydemuxer/libbluraydemuxer.so"
check "the vendor's plug-in carries no Debian package note" bash -c "! readelf -n '$vendor_plugin' | grep -q FDO_PACKAGING_METADATA"
QO_PLUGIN_FILE="$vendor_plugin" "${emulator[@]}" -E QO_PLUGIN_FILE="$vendor_plugin" "$armhf/tests/frame/frame_test" \
    --gtest_filter='LibraryFileTest.*' >"$scratch/vendor-frame.log" 2>&1
check "its exports, NEEDED and undefined symbols are as the frame tests want" test $? -eq 0
bare="$scratch/sysroot-without-libbluray"
cp -a "$sysroot" "$bare"
rm -rf "$bare/usr/include/libbluray" "$bare/usr/lib/arm-linux-gnueabihf/pkgconfig"
cp "$scratch/home/device.cmake" "$scratch/bare.cmake"
fill_in "$bare" "$scratch/bare.cmake"
cmake -S "$clone" -B "$scratch/bare-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$scratch/bare.cmake" -DQO_PLUGIN_ONLY=ON \
    >"$scratch/bare.log" 2>&1
bare_status=$?
check "without libbluray's headers the configure fails" test "$bare_status" -ne 0
check "and names the headers it misses" \
    grep -qF "Missing: libbluray/bluray.h, libbluray/filesystem.h, libbluray/clpi_data.h, libbluray/bluray-version.h" \
    <(tr -s ' \n' ' ' <"$scratch/bare.log")

echo "release: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
