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
    # CTest's closing line: "100% tests passed, 0 tests failed out of 77".
    line=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
        failed=${BASH_REMATCH[1]}
        total=${BASH_REMATCH[2]}
        summary+=("$preset: $((total - failed))/$total passed")
    else
        summary+=("$preset: no test run (configure or build failed, see $log)")
    fi
done
joined=$(printf ' · %s' "${summary[@]}")
echo "test.sh: ${joined:3}"
exit "$status"
