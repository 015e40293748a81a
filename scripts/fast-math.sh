#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the library and the whole test suite with -ffast-math in
# CMAKE_CXX_FLAGS, as a parent project may pass it down, and runs the suite:
# the library's own flags must keep every kernel's bits and NaN rules.
#   scripts/fast-math.sh [extra CMAKE_CXX_FLAGS, default -ffast-math]
# Environment: JOBS (default: the number of cores) parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test
flags=${1:--ffast-math}
build=build/fast-math
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS=-Werror $flags" \
    -DSIMULATION_BASE_BUILD_TESTS=ON -DSIMULATION_BASE_BUILD_BENCHMARKS=OFF \
    -DSIMULATION_BASE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs"
echo "suite clean with CMAKE_CXX_FLAGS=$flags"
