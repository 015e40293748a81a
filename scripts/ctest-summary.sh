#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Reads a CTest log and prints "passed/total passed", with ", k skipped"
# when some tests were skipped, from CTest's closing lines. CTest counts a
# skipped test among those that passed ("100% tests passed, 0 tests failed
# out of 137" with 6 of them skipped), so the skips, which it lists under
# "The following tests did not run:" as "(Skipped)", are taken off the
# passes and shown apart. Prints nothing and exits 1 when the log holds no
# closing line (configure or build failed).
#   scripts/ctest-summary.sh LOG
set -euo pipefail
line=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1 || true)
[[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]] || exit 1
failed=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
# The skips of the last run in the log: CTest lists them after its closing
# line, so the count starts again at each closing line.
skipped=$(awk '/tests? failed out of/ { n = 0 } /^[[:space:]]+[0-9]+ - .* \(Skipped\)$/ { ++n }
               END { print n + 0 }' "$1")
passed=$((total - failed - skipped))
if [ "$skipped" -gt 0 ]; then
    echo "$passed/$total passed, $skipped skipped"
else
    echo "$passed/$total passed"
fi
