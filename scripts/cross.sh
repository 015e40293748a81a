#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-compiles the library and the whole test suite for other 64-bit Linux
# CPUs and runs it under qemu-user: Debian's cross compiler for each,
# GoogleTest for the target from Debian's multiarch package, the toolchain
# file cmake/toolchains/<triple>.cmake, and ctest running every test program
# (and the packaging checks' consumers) through the emulator.
#
#   scripts/cross.sh                    aarch64, ppc64le and s390x
#   scripts/cross.sh s390x              the architectures named
#   JOBS=2 scripts/cross.sh             build and test jobs (default: all cores)
#
# Each architecture builds in build/cross-<arch>: Release, the library as it
# ships, optimised as the vectorised kernels are meant to run, and -Werror.
# The apt output goes to build/cross-apt.log; it is shown only when an
# install fails.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(aarch64 ppc64le s390x)
declare -A debian_arch=([aarch64]=arm64 [ppc64le]=ppc64el [s390x]=s390x)
declare -A triple=([aarch64]=aarch64-linux-gnu [ppc64le]=powerpc64le-linux-gnu
    [s390x]=s390x-linux-gnu)

arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=("${all[@]}")
for arch in "${arches[@]}"; do
    [ -n "${triple[$arch]:-}" ] || { echo "unknown architecture: $arch (${all[*]})" >&2; exit 2; }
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
install_group "emulator" qemu-user
for arch in "${arches[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "${debian_arch[$arch]}"; then
        "${sudo[@]}" dpkg --add-architecture "${debian_arch[$arch]}"
        updated=""
    fi
done
# GoogleTest's static libraries for the target, from multiarch: they depend on
# no library of the target. Boost's headers are the host's (build group).
for arch in "${arches[@]}"; do
    install_group "$arch cross compiler and GoogleTest" \
        "g++-${triple[$arch]}" "libgtest-dev:${debian_arch[$arch]}"
done
echo "cross: packages ready ($((SECONDS - start)) s)"

summary=()
failed=()
for arch in "${arches[@]}"; do
    build=build/cross-$arch
    start=$SECONDS
    echo "cross: $arch: configure and build in $build"
    if ! cmake -S . -B "$build" -G Ninja \
        --toolchain "$PWD/cmake/toolchains/${triple[$arch]}.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror \
        -DSIMULATION_BASE_BUILD_TESTS=ON -DCMAKE_VERIFY_INTERFACE_HEADER_SETS=ON \
        >"$build.configure.log" 2>&1; then
        cat "$build.configure.log"
        summary+=("$arch: configure failed")
        failed+=("$arch")
        continue
    fi
    grep -E '^-- (Benchmarks|bench)' "$build.configure.log" || true
    if ! cmake --build "$build" -j "$jobs"; then
        summary+=("$arch: build failed")
        failed+=("$arch")
        continue
    fi
    built=$((SECONDS - start))
    start=$SECONDS
    echo "cross: $arch: ctest under qemu-$arch"
    log=$build.test.log
    # A test hung under the emulator fails after minutes, not ctest's default 25.
    ctest --test-dir "$build" -j "$jobs" --timeout 300 --output-on-failure --no-tests=error 2>&1 |
        tee "$log" || failed+=("$arch")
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
