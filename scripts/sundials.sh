#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The SUNDIALS component's stage: SUNDIALS unpacked into /opt/sundials
# (scripts/setup-debian.sh sundials), then the component and its test
# programs built and run (the tests labelled "sundials": SUNDIALS' vector
# test program, its examples side by side with their copies on the
# library's vector, the component's own suites, all of them under valgrind),
# and again under ASan and UBSan. Last in CI, so that the other stages run
# without SUNDIALS, as most users do.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test sundials
cmake --workflow --preset sundials
cmake --workflow --preset sundials-asan
