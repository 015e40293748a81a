#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs the whole test suite: the development build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then the
# ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test
cmake --workflow --preset dev
cmake --workflow --preset asan
cmake --workflow --preset tsan
