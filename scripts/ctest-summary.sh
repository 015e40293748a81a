#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Reads a CTest log and prints "passed/total passed" from CTest's closing
# line ("100% tests passed, 0 tests failed out of 77"); prints nothing and
# exits 1 when the log holds no such line (configure or build failed).
#   scripts/ctest-summary.sh LOG
set -euo pipefail
line=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1 || true)
[[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]] || exit 1
echo "$((BASH_REMATCH[2] - BASH_REMATCH[1]))/${BASH_REMATCH[2]} passed"
