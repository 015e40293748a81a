#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The SUNDIALS component's stage: SUNDIALS unpacked into /opt/sundials
# (scripts/setup-debian.sh sundials), then the component and its test
# programs built and run in the dev build (the tests labelled "sundials":
# SUNDIALS' vector test program, its examples side by side with their copies
# on the library's vector, the component's own suites, all of them under
# valgrind), and again in the ASan and UBSan build; then the SUNDIALS
# example built against the installed package. The presets sundials and
# sundials-asan share the trees of dev and asan: where scripts/test.sh ran
# with SUNDIALS installed (as in CI, which installs it first), the component
# is built already and its tests run once more.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test sundials
cmake --workflow --preset sundials
cmake --workflow --preset sundials-asan
# The SUNDIALS example against the installed package, as a user's project
# builds it: the component installed from the build above, the example
# configured on its own and its cases run.
prefix="$PWD/build/sundials-install"
cmake --install build/dev --prefix "$prefix" >/dev/null
cmake -S examples -B build/sundials-example -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build/sundials-example --target cvode_robertson_cells_example
ctest --test-dir build/sundials-example -R cvode_robertson_cells_example --output-on-failure
