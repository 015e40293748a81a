#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The main job: builds the library, installs it into ./install, builds the
# example program against the installed package and runs it.
#   scripts/example.sh [arguments for the example]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh build
prefix="$PWD/install"
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSIMULATION_BASE_BUILD_TESTS=OFF -DSIMULATION_BASE_BUILD_BENCHMARKS=OFF \
    -DSIMULATION_BASE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build/package
cmake --install build/package --prefix "$prefix" >/dev/null
cmake -S examples -B build/example -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build/example
build/example/diffusion_example "$@"
