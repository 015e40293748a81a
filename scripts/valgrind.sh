#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every test executable of the suite (not the fuzzers) under valgrind's
# memcheck: the dev build (Debug, no sanitizers), each executable once with
# all its tests in one process. Any memcheck error, or any leak that is
# definitely or possibly lost, fails the run.
#
#   scripts/valgrind.sh                 the whole suite
#   scripts/valgrind.sh tspan_test      the executables named
#
# Tests that need a request of about 2^64 bytes take their null from the test
# heap, so memcheck never sees such a request.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test

cmake --preset dev >/dev/null
cmake --build --preset dev

mapfile -t executables <build/dev/test-executables.txt
if [ $# -gt 0 ]; then
    wanted=()
    for name in "$@"; do
        found=""
        for executable in "${executables[@]}"; do
            [ "$(basename "$executable")" = "$name" ] && found=$executable
        done
        [ -n "$found" ] || { echo "no test executable $name" >&2; exit 2; }
        wanted+=("$found")
    done
    executables=("${wanted[@]}")
fi

mkdir -p build/valgrind
failed=()
for executable in "${executables[@]}"; do
    name=$(basename "$executable")
    log=build/valgrind/$name.log
    echo "== $name"
    if valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
        --errors-for-leak-kinds=definite,possible --track-origins=yes \
        --log-file="$log" "$executable" --gtest_brief=1 >build/valgrind/"$name".out 2>&1; then
        grep -E 'ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== //'
    else
        cat build/valgrind/"$name".out "$log"
        failed+=("$name")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "valgrind: errors in ${failed[*]}" >&2
    exit 1
fi
echo "valgrind clean: ${#executables[@]} test executables"
