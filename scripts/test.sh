#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs the whole test suite: the development build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then the
# ThreadSanitizer build. Every build runs even when an earlier one fails; the
# last line sums up all three, and the exit status is non-zero when any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test
mkdir -p build
summary=()
status=0
for preset in dev asan tsan; do
    log="build/test-$preset.log"
    cmake --workflow --preset "$preset" 2>&1 | tee "$log" || status=1
    if counts=$(scripts/ctest-summary.sh "$log"); then
        summary+=("$preset: $counts")
    else
        summary+=("$preset: no test run (configure or build failed, see $log)")
    fi
done
joined=$(printf ' · %s' "${summary[@]}")
echo "test.sh: ${joined:3}"
exit "$status"
