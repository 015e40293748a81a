#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Windows package, the .deb's counterpart: the ZIP of the install tree of
# the Windows build (build/cross-windows, which scripts/cross.sh windows
# makes, or in CI the windows block of docs/platforms.md), unpacked into a fresh folder, and two consumers built against it
# with the MinGW-w64 toolchain: one through find_package, one through
# pkg-config with Boost's headers after MinGW's own (-idirafter). Each runs
# under wine64 with the unpacked bin/ as all that WINEPATH holds, so the
# package must carry every DLL its programs load.
#   scripts/windows-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/cross-windows
out=$PWD/build/windows-package
toolchain=$PWD/cmake/toolchains/x86_64-w64-mingw32.cmake
[ -f "$build/CMakeCache.txt" ] || { echo "no Windows build: run scripts/cross.sh windows" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G ZIP -B "$out/packages" >"$out/cpack.log" 2>&1) ||
    { cat "$out/cpack.log"; exit 1; }
archive=$(ls "$out"/packages/simulation-base-types-*-Windows-x86_64.zip)
unzip -q "$archive" -d "$out/unpacked"
prefix=$(ls -d "$out"/unpacked/simulation-base-types-*)
fail() { echo "windows package check failed: $*" >&2; exit 1; }
for dll in libsimulation_base_types libvantor_foundation libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do
    [ -f "$prefix/bin/$dll.dll" ] || fail "$archive holds no bin/$dll.dll"
done
[ -f "$prefix/share/doc/simulation_base_types/LICENSE" ] || fail "$archive holds no licence"
[ ! -d "$prefix/share/doc/libsimulation-base-types-dev" ] || fail "$archive holds Debian's files"

# The unpacked bin/ alone; the wine script adds nothing to it ("-").
export WINEPREFIX=$PWD/build/wine-prefix WINEPATH=$prefix/bin WINEDEBUG=-all
run() { sh cmake/toolchains/x86_64-w64-mingw32-wine.sh - "$@"; }

cmake -S tests/packaging/consumer -B "$out/consumer-build" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >"$out/consumer.log" 2>&1 ||
    { cat "$out/consumer.log"; exit 1; }
cmake --build "$out/consumer-build" >>"$out/consumer.log" 2>&1 || { cat "$out/consumer.log"; exit 1; }
run "$out/consumer-build/consumer.exe"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 tests/packaging/consumer/consumer.cpp \
    $(pkg-config --cflags --libs simulation_base_types) -idirafter /usr/include \
    -o "$out/pkgconfig-consumer.exe"
run "$out/pkgconfig-consumer.exe"
echo "windows-package: $(basename "$archive") unpacks, and both consumers build and run from it"
