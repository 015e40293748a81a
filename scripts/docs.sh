#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the HTML reference of the public headers (Doxygen, warnings as
# errors) into build/docs/docs/html; any warning fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh docs
cmake -S . -B build/docs -G Ninja -DSIMULATION_BASE_BUILD_DOCS=ON \
    -DSIMULATION_BASE_BUILD_TESTS=OFF -DSIMULATION_BASE_BUILD_BENCHMARKS=OFF \
    -DSIMULATION_BASE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build/docs --target docs
