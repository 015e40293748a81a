#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The compiler and standard matrix: the library, the whole suite and the
# packaging checks (consumers, parent projects, headers alone) built with
# -Werror and run, in Release, for
#   g++ and clang++, each at C++17, 20 and 23 (clang 14 spells 23 -std=c++2b)
#   clang++ against libc++ (with GoogleTest built against libc++ too)
#   scripts/matrix.sh [row...]     rows by name, all by default
# Each row prints its -std flag and its time. JOBS sets the parallelism (2).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh matrix
jobs=${JOBS:-2}

# name compiler standard extra-flags
rows=(
    "gcc-17 g++ 17"
    "gcc-20 g++ 20"
    "gcc-23 g++ 23"
    "clang-17 clang++ 17"
    "clang-20 clang++ 20"
    "clang-23 clang++ 23"
    "clang-libc++-20 clang++ 20 -stdlib=libc++"
)

# GoogleTest's libraries are compiled C++: a suite against libc++ needs them
# built against libc++ as well, from Debian's sources.
gtest_libcxx() {
    local build=build/matrix/googletest-libc++
    if [ ! -f "$build/prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
        cmake -S /usr/src/googletest -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
            -DCMAKE_INSTALL_PREFIX="$PWD/$build/prefix" >/dev/null
        cmake --build "$build" -j"$jobs" >/dev/null
        cmake --install "$build" >/dev/null
    fi
    echo "$PWD/$build/prefix"
}

run_row() {
    local name=$1 compiler=$2 standard=$3 flags=${4:-}
    local build=build/matrix/$name
    local start=$SECONDS
    local options=()
    if [[ $flags == *-stdlib=libc++* ]]; then
        options+=(-DCMAKE_PREFIX_PATH="$(gtest_libcxx)")
    fi
    rm -rf "$build"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_STANDARD="$standard" \
        -DCMAKE_CXX_FLAGS="-Werror $flags" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        -DCMAKE_VERIFY_INTERFACE_HEADER_SETS=ON -DSIMULATION_BASE_BUILD_TESTS=ON \
        -DSIMULATION_BASE_BUILD_BENCHMARKS=OFF -DSIMULATION_BASE_BUILD_EXAMPLES=OFF \
        "${options[@]}" >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; return 1; }
    local std
    std=$(grep -o -- '-std=[a-z+0-9]*' "$build/compile_commands.json" | sort -u | tr '\n' ' ')
    cmake --build "$build" -j"$jobs" --target all all_verify_interface_header_sets \
        >"$build.build.log" 2>&1 || { cat "$build.build.log"; return 1; }
    if [[ $flags == *-stdlib=libc++* ]] &&
        ! ldd "$build/tests/fixed_vector_test" | grep 'libc++\.so' >/dev/null; then
        echo "matrix $name: the suite is not linked against libc++" >&2
        return 1
    fi
    ctest --test-dir "$build" -j"$jobs" --output-on-failure --no-tests=error \
        >"$build.test.log" 2>&1 || { cat "$build.test.log"; return 1; }
    echo "matrix $name ($compiler $std$flags): $(grep -E '^[0-9]+% tests passed' "$build.test.log"), $((SECONDS - start)) s"
}

mkdir -p build/matrix
status=0
for row in "${rows[@]}"; do
    read -r name compiler standard flags <<<"$row"
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
    run_row "$name" "$compiler" "$standard" "$flags" || { echo "matrix $name: FAILED"; status=1; }
done
exit $status
