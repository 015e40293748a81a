#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-compiles the library and the whole test suite for other 64-bit
# targets and runs it there: other Linux CPUs under qemu-user, Windows x86-64
# under wine64. Debian's cross compiler for each, the toolchain file
# cmake/toolchains/<triple>.cmake, and ctest running every test program (and
# the packaging checks' consumers, on aarch64 and both Windows builds) through
# the toolchain's emulator.
# GoogleTest for the target comes from Debian's multiarch package where
# Debian 12 has one (aarch64, ppc64le, s390x); for riscv64 and Windows it is
# built from Debian's sources (package googletest) with the cross toolchain,
# static, into build/cross-googletest-<triple>. windows-static is Windows with
# the static libraries (BUILD_SHARED_LIBS=OFF) in place of the DLLs.
#
#   scripts/cross.sh                    aarch64, ppc64le, s390x, riscv64, windows, windows-static
#   scripts/cross.sh s390x windows      the targets named
#   JOBS=2 scripts/cross.sh             build and test jobs (default: all cores)
#   scripts/cross.sh --packages [target...]   only install what the targets need
#
# Each target builds with its presets cross-<target> (CMakePresets.json), in
# build/cross-<target>: Release, the library as it ships, optimised as the
# vectorised kernels are meant to run, and -Werror. This script adds what
# presets cannot: the packages, GoogleTest where Debian has no multiarch
# package for the target, Wine's prefix, and the skipped tests by reason.
# Wine keeps its prefix in build/wine-prefix (its first start creates it);
# the tests that cannot mean anything on a target are listed as skipped, with
# their reasons, after its tests. The apt output goes to build/cross-apt.log;
# it is shown only when an install fails.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(aarch64 ppc64le s390x riscv64 windows windows-static)
# Targets with a Debian multiarch architecture take GoogleTest from it.
declare -A debian_arch=([aarch64]=arm64 [ppc64le]=ppc64el [s390x]=s390x)
declare -A triple=([aarch64]=aarch64-linux-gnu [ppc64le]=powerpc64le-linux-gnu
    [s390x]=s390x-linux-gnu [riscv64]=riscv64-linux-gnu [windows]=x86_64-w64-mingw32
    [windows-static]=x86_64-w64-mingw32)
declare -A compiler_package=([windows]=g++-mingw-w64-x86-64-posix
    [windows-static]=g++-mingw-w64-x86-64-posix)
declare -A emulator=([windows]=wine64 [windows-static]=wine64)

packages_only=false
if [ "${1:-}" = --packages ]; then
    packages_only=true
    shift
fi
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=("${all[@]}")
for arch in "${arches[@]}"; do
    [ -n "${triple[$arch]:-}" ] || { echo "unknown target: $arch (${all[*]})" >&2; exit 2; }
done
jobs=${JOBS:-$(nproc)}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
mkdir -p build
apt_log=build/cross-apt.log
: >"$apt_log"
updated=""

apt_get() {
    if ! "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@" >>"$apt_log" 2>&1; then
        cat "$apt_log" >&2
        echo "cross: apt-get $1 failed" >&2
        exit 1
    fi
}

# missing <package>...: those of the packages that are not installed.
missing() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            echo "$package"
    done
}

# install_group <label> <package>...: one line of progress, then the
# packages that are not installed yet.
install_group() {
    local label=$1 wanted start=$SECONDS
    shift
    mapfile -t wanted < <(missing "$@")
    if [ ${#wanted[@]} -eq 0 ]; then
        echo "cross: $label: already installed"
        return
    fi
    if [ -z "$updated" ]; then
        apt_get update
        updated=yes
    fi
    apt_get install --no-install-recommends "${wanted[@]}"
    echo "cross: $label: installed ${wanted[*]} ($((SECONDS - start)) s)"
}

start=$SECONDS
scripts/setup-debian.sh build
for arch in "${arches[@]}"; do
    [ -n "${debian_arch[$arch]:-}" ] || continue
    if ! dpkg --print-foreign-architectures | grep -qx "${debian_arch[$arch]}"; then
        "${sudo[@]}" dpkg --add-architecture "${debian_arch[$arch]}"
        updated=""
    fi
done
# GoogleTest's static libraries for the target, from multiarch: they depend on
# no library of the target; elsewhere its sources, built below. Boost's
# headers are the host's (build group).
for arch in "${arches[@]}"; do
    compiler=${compiler_package[$arch]:-g++-${triple[$arch]}}
    if [ -n "${debian_arch[$arch]:-}" ]; then
        googletest=("libgtest-dev:${debian_arch[$arch]}")
    else
        googletest=(googletest)
    fi
    install_group "$arch cross compiler, GoogleTest and ${emulator[$arch]:-qemu-user}" \
        "$compiler" "${googletest[@]}" "${emulator[$arch]:-qemu-user}"
done
echo "cross: packages ready ($((SECONDS - start)) s)"
! $packages_only || exit 0

# build_googletest <target>: GoogleTest's static libraries built from Debian's
# sources with the target's toolchain, installed into a prefix of their own
# (printed); kept while Debian's sources stay the same.
build_googletest() {
    local arch=$1 dir=build/cross-googletest-${triple[$1]} version
    version=$(dpkg-query -W -f='${Version}' googletest)
    if [ "$(cat "$dir/version" 2>/dev/null)" != "$version" ]; then
        rm -rf "$dir"
        if ! { cmake -S /usr/src/googletest -B "$dir/build" -G Ninja \
            --toolchain "$PWD/cmake/toolchains/${triple[$arch]}.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF \
            -DCMAKE_INSTALL_PREFIX="$PWD/$dir/prefix" &&
            cmake --build "$dir/build" -j "$jobs" &&
            cmake --install "$dir/build"; } >"$dir.log" 2>&1; then
            cat "$dir.log" >&2
            return 1
        fi
        echo "$version" >"$dir/version"
    fi
    echo "$PWD/$dir/prefix"
}

# skip_reasons <ctest log directory>: each reason a skipped test gave, with
# the number of tests that gave it (GoogleTest's message after "Skipped", or
# the line of a test that is not built for the target).
skip_reasons() {
    awk '/^[^ ]*:[0-9]+: Skipped$/ { getline; if ($0 !~ /^\[/) print; next }
         /^not on [A-Za-z]+: / { print }' "$1/Testing/Temporary/LastTest.log" |
        sort | uniq -c | sed 's/^ */    /'
}

summary=()
failed=()
for arch in "${arches[@]}"; do
    build=build/cross-$arch
    start=$SECONDS
    if [ -z "${debian_arch[$arch]:-}" ]; then
        echo "cross: $arch: GoogleTest from Debian's sources"
        # Into the prefix that the target's configure preset names.
        if ! build_googletest "$arch" >/dev/null; then
            summary+=("$arch: GoogleTest build failed")
            failed+=("$arch")
            continue
        fi
    fi
    preset=cross-$arch
    echo "cross: $arch: configure and build in $build (preset $preset)"
    if ! cmake --preset "$preset" >"$build.configure.log" 2>&1; then
        cat "$build.configure.log"
        summary+=("$arch: configure failed")
        failed+=("$arch")
        continue
    fi
    if ! cmake --build --preset "$preset" -j "$jobs"; then
        summary+=("$arch: build failed")
        failed+=("$arch")
        continue
    fi
    built=$((SECONDS - start))
    start=$SECONDS
    if [ "${emulator[$arch]:-}" = wine64 ]; then
        # One prefix for every run, created before the tests start in
        # parallel; Wine's messages stay off. The server that created it, or
        # one left from an earlier run, stops: the toolchain's wine script
        # starts one that stays through the tests.
        export WINEPREFIX=$PWD/build/wine-prefix WINEDEBUG=-all
        wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
        wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            rm -rf "$WINEPREFIX"
            if ! "$wine64" wineboot --init >"$build.wine.log" 2>&1; then
                cat "$build.wine.log"
                summary+=("$arch: wine prefix failed")
                failed+=("$arch")
                continue
            fi
            echo "cross: $arch: wine prefix created in $((SECONDS - start)) s"
            start=$SECONDS
        fi
        "$wineserver" --kill 2>/dev/null || true
        echo "cross: $arch: ctest under wine64"
    else
        echo "cross: $arch: ctest under qemu-$arch"
    fi
    log=$build.test.log
    # A test hung under the emulator fails after minutes, not ctest's default 25.
    # Under wine64 a test whose run Wine itself breaks ("wine client error",
    # seen once in many runs, with the server starting) runs once more; a
    # test that fails twice fails the target.
    repeat=()
    [ "${emulator[$arch]:-}" != wine64 ] || repeat=(--repeat until-pass:2)
    ctest --preset "$preset" -j "$jobs" "${repeat[@]}" 2>&1 | tee "$log" || failed+=("$arch")
    [ "${emulator[$arch]:-}" != wine64 ] || "$wineserver" --kill || true
    reasons=$(skip_reasons "$build")
    [ -z "$reasons" ] || printf 'cross: %s: skipped, by reason:\n%s\n' "$arch" "$reasons"
    echo "cross: $arch: configure and build $built s, tests $((SECONDS - start)) s"
    if counts=$(scripts/ctest-summary.sh "$log"); then
        summary+=("$arch: $counts")
    else
        summary+=("$arch: no test run, see $log")
    fi
done
joined=$(printf ' · %s' "${summary[@]}")
echo "cross.sh: ${joined:3}"
[ ${#failed[@]} -eq 0 ] || exit 1
