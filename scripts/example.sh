#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The main job: builds the library, installs it into ./install, builds the
# example programs against the installed package, checks their output and
# their refusals of bad input, compiles and runs the code of the README and
# docs/ against the same tree (CTest in build/example), and runs the explicit
# example.
#   scripts/example.sh [arguments for diffusion_example]
# The library is built and installed as from a source tree with the build
# tools alone: a plain configure, build and install, with GoogleTest and
# Google Benchmark hidden from CMake (CMAKE_DISABLE_FIND_PACKAGE_<name>) even
# where they are installed. The configure must say in a line that the tests
# are left out, and the install must hold nothing of the Debian packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh build
prefix="$PWD/install"
configure_log=build/package-configure.log
mkdir -p build
# A first configure each time: a cache keeps the tests' setting from before.
rm -f build/package/CMakeCache.txt
cmake -S . -B build/package -G Ninja \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$configure_log" 2>&1 || { cat "$configure_log"; exit 1; }
grep -q "GoogleTest not found: the tests are not built" "$configure_log" || {
    cat "$configure_log"
    echo "example: the configure without GoogleTest did not say that the tests are left out" >&2
    exit 1
}
cmake --build build/package
rm -rf "$prefix"
cmake --install build/package --prefix "$prefix" >/dev/null
if ls -d "$prefix"/share/doc/libsimulation-base-types* 2>/dev/null; then
    echo "example: a plain install holds the Debian packages' files" >&2
    exit 1
fi
cmake -S examples -B build/example -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLES_CHECK_DOCS=ON >/dev/null
cmake --build build/example
ctest --test-dir build/example -j2 --output-on-failure
build/example/diffusion_example "$@"
