#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A program written from the README and its pages alone
# (tests/readme_consumer/my_solver.cpp: the coordinate builder, the column
# view, the Tspan accessors, the diagnoses) built and run against the
# installed package exactly as the pkg-config example says: the block after
# the "pkg-config example" marker in docs/platforms.md is run as written, with
# its prefix replaced by a scratch prefix outside the system's directories
# (build/readme-consumer/prefix, or the installed tree SIMULATION_BASE_PREFIX
# names) and my_solver.cpp by the program's path. Its output is checked. CTest
# runs it on the tree scripts/example.sh installs (test docs.pkgconfig_example
# there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh build
out=build/readme-consumer
rm -rf "$out/prefix" "$out/run"
if [ -n "${SIMULATION_BASE_PREFIX:-}" ]; then
    prefix=$SIMULATION_BASE_PREFIX
else
    prefix=$PWD/$out/prefix
    cmake --preset package >/dev/null
    cmake --build build/package >/dev/null
    cmake --install build/package --prefix "$prefix" >/dev/null
fi

# The page's block, the first ```sh block after the marker.
page=docs/platforms.md
block=$(awk '/<!-- pkg-config example/ { armed = 1; next }
             armed && /^```sh/ { inside = 1; next }
             inside && /^```/ { exit }
             inside { print }' "$page")
[ -n "$block" ] || { echo "readme-consumer: no pkg-config example in $page" >&2; exit 1; }
grep -q '^prefix=' <<<"$block" || { echo "readme-consumer: the example sets no prefix" >&2; exit 1; }
source=$PWD/tests/readme_consumer/my_solver.cpp
script=$(sed -e "s|^prefix=.*|prefix=$prefix|" -e "s|my_solver\\.cpp|$source|" <<<"$block")
mkdir -p "$out/run"
(cd "$out/run" && env -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH bash -euo pipefail -c "$script") \
    >"$out/output.txt"

# Both runs of the block print the same; check the first.
expected=(
    "jacobian: 13 entries"
    "column 0: 0 1"
    "column 2: 1 2 3"
    "column 4: 3 4"
    "output times: 4, middle 0.5: 0 0.25 0.5 1"
    "refused: simulation_base:types:SparsityPattern:RowIndexNotIncreasingOrder, diagnosed the same at column 1, ir[2]"
    "span: simulation_base:types:Tspan:TimePointsNotMonotonic at point 2"
    "after swap: 0.5, norm of the update 1"
)
for line in "${expected[@]}"; do
    if ! grep -qxF "$line" "$out/output.txt"; then
        cat "$out/output.txt" >&2
        echo "readme-consumer: missing \"$line\"" >&2
        exit 1
    fi
done
runs=$(grep -c '^jacobian:' "$out/output.txt")
[ "$runs" -eq 2 ] || { echo "readme-consumer: the program ran $runs times, not twice" >&2; exit 1; }
echo "readme-consumer: the pkg-config example of $page built and ran the README-only program from $prefix"
