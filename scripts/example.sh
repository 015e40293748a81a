#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The main job: builds the library, installs it into ./install, builds the
# example programs against the installed package, checks their output and
# their refusals of bad input, compiles and runs the code of the README and
# docs/ against the same tree (CTest in build/example), and runs the explicit
# example.
#   scripts/example.sh [arguments for diffusion_example]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh build
prefix="$PWD/install"
cmake --preset package >/dev/null
cmake --build build/package
cmake --install build/package --prefix "$prefix" >/dev/null
cmake -S examples -B build/example -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLES_CHECK_DOCS=ON >/dev/null
cmake --build build/example
ctest --test-dir build/example -j2 --output-on-failure
build/example/diffusion_example "$@"
