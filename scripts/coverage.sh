#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the suite with gcov instrumentation (the coverage preset), runs it,
# and prints line and branch coverage of the library's sources (src/) and of
# the foundation stand-in (foundation/src/), with every line not run. The
# suite's baseline_cpu entries run its programs on an emulated baseline
# x86-64 CPU as well, so the kernels' portable paths count too.
#
# Branches: the edges that gcc adds for exceptions a call might throw are
# left out (--exclude-throw-branches), so the figure counts the decisions the
# code makes, not the calls that could unwind.
#
#   scripts/coverage.sh            summary and uncovered lines on the terminal
#   build/coverage/coverage.html   the same, line by line, afterwards
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test

cmake --preset coverage >/dev/null
cmake --build --preset coverage
# Counts from earlier runs would add to this one.
find build/coverage -name '*.gcda' -delete
ctest --preset coverage >/dev/null

# gcov runs once, into a tracefile; the reports read that.
gcovr --root . --object-directory build/coverage --exclude-directories '.*/CompilerIdCXX' \
    --filter 'src/' --filter 'foundation/src/' --exclude-throw-branches \
    --exclude-unreachable-branches --json build/coverage/coverage.json
report=(--root . --add-tracefile build/coverage/coverage.json)
echo "== lines (uncovered line numbers in the last column)"
gcovr "${report[@]}" --txt
echo "== branches (lines with a branch not taken in the last column)"
gcovr "${report[@]}" --branches --txt
gcovr "${report[@]}" --html-details build/coverage/coverage.html --print-summary
