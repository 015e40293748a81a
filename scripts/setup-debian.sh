#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages a task needs, when they are missing.
#   scripts/setup-debian.sh build   compiler, CMake, Ninja, Boost headers
#   scripts/setup-debian.sh test    build + GoogleTest and the checkers
#   scripts/setup-debian.sh bench   build + Google Benchmark, the peers, gnuplot
set -euo pipefail

build=(g++ cmake ninja-build pkgconf libboost-dev)
test=(googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev valgrind gcovr binutils qemu-user)
bench=(libbenchmark-dev libeigen3-dev libopenblas-dev libsuitesparse-dev gnuplot-nox python3)

wanted=("${build[@]}")
for group in "$@"; do
    case "$group" in
        build) ;;
        test) wanted+=("${test[@]}") ;;
        bench) wanted+=("${bench[@]}") ;;
        *) echo "unknown group: $group" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
