#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The compiler and standard matrix: the workflow presets matrix-<row> (see
# CMakePresets.json), each building the library, the whole suite and every
# public header alone with -Werror, in Release, and running the suite (the
# packaging checks in the libc++ row, the kind of platform the others share
# with the dev build; the emulated-CPU runs in the C++17 row of each
# compiler, since the language level does not change what they check):
#   g++ and clang++, each at C++17, 20 and 23 (clang 14 spells 23 -std=c++2b)
#   clang++ against libc++ (with GoogleTest built against libc++ too)
# Each row runs its test programs whole, one CTest test each (the dev build
# names every test). The C++17 rows keep Release's -O3; the others build at
# -O2, the level of Debian's packages and of most programs that include the
# headers, so each compiler sees both.
#   scripts/matrix.sh [row...]     rows by name (gcc-17, clang-libc++-20 ...), all by default
# What presets cannot do stays here: GoogleTest built against libc++ for the
# libc++ row, and the check that the suite really links libc++.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh matrix

rows=(gcc-17 gcc-20 gcc-23 clang-17 clang-20 clang-23 clang-libc++-20)
[ $# -eq 0 ] || rows=("$@")

# GoogleTest's libraries are compiled C++: a suite against libc++ needs them
# built against libc++ as well, from Debian's sources, into the prefix that
# the libc++ preset names (GoogleTest alone: the suite uses no GoogleMock).
gtest_libcxx() {
    local build=build/matrix/googletest-libc++
    [ -f "$build/prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return
    cmake -S /usr/src/googletest -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
        -DCMAKE_INSTALL_PREFIX="$PWD/$build/prefix" >/dev/null
    cmake --build "$build" >/dev/null
    cmake --install "$build" >/dev/null
}

mkdir -p build/matrix
status=0
for row in "${rows[@]}"; do
    preset=matrix-$row
    build=build/matrix/$preset
    log=$build.log
    start=$SECONDS
    [[ $row != *libc++* ]] || gtest_libcxx
    rm -rf "$build"
    if ! cmake --workflow --preset "$preset" >"$log" 2>&1; then
        cat "$log"
        echo "matrix $row: FAILED"
        status=1
        continue
    fi
    if [[ $row == *libc++* ]] && ! ldd "$build/tests/fixed_vector_test" | grep -q 'libc++\.so'; then
        echo "matrix $row: the suite is not linked against libc++" >&2
        status=1
        continue
    fi
    std=$(grep -o -- '-std=[a-z+0-9]*' "$build/compile_commands.json" | sort -u | tr '\n' ' ')
    echo "matrix $row ($std): $(scripts/ctest-summary.sh "$log"), $((SECONDS - start)) s"
done
exit $status
