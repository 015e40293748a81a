#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the hand-run commands of docs/platforms.md as written: each ```sh
# block after a "<!-- hand-run: <name>" marker, from the top of the source
# tree, in a bash of its own with -euo pipefail and neither WINEPATH,
# WINEPREFIX, WINEDEBUG nor PKG_CONFIG_PATH set. The blocks build into the
# directories scripts/cross.sh uses, so either reuses what the other built.
# CI runs riscv64 and Windows with its DLLs through these blocks alone, from
# cold (scripts/cross.sh builds and runs the other targets), so a block's
# suite must pass as cross.sh's would: its ctest summary is printed. In the
# windows-program block my_solver.cpp is the program
# written from the README (tests/readme_consumer/my_solver.cpp); its output
# is checked. Needs root, as the blocks' apt-get does.
#   scripts/hand-run-blocks.sh                       riscv64, windows, windows-program
#   scripts/hand-run-blocks.sh windows windows-program   the blocks named
set -euo pipefail
cd "$(dirname "$0")/.."
page=docs/platforms.md
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(riscv64 windows windows-program)
out=build/hand-run-blocks
mkdir -p "$out"
summary=()
for name in "${names[@]}"; do
    block=$(awk -v name="$name" '
        index($0, "<!-- hand-run: " name " ") == 1 { armed = 1; next }
        armed && /^```sh/ { inside = 1; next }
        inside && /^```/ { exit }
        inside { print }' "$page")
    [ -n "$block" ] || { echo "hand-run-blocks: no block $name in $page" >&2; exit 1; }
    if [ "$name" = windows-program ]; then
        block=${block//my_solver.cpp/$PWD/tests/readme_consumer/my_solver.cpp}
    fi
    start=$SECONDS
    log=$out/$name.log
    echo "hand-run-blocks: $name"
    if ! env -u WINEPATH -u WINEPREFIX -u WINEDEBUG -u PKG_CONFIG_PATH \
        bash -euo pipefail -c "$block" >"$log" 2>&1; then
        cat "$log"
        echo "hand-run-blocks: the $name block of $page failed" >&2
        exit 1
    fi
    # A Windows program ends its lines with CR LF.
    if [ "$name" = windows-program ] && ! tr -d '\r' <"$log" | grep -qxF "jacobian: 13 entries"; then
        cat "$log"
        echo "hand-run-blocks: the Windows program did not print what it should" >&2
        exit 1
    fi
    counts=""
    if result=$(scripts/ctest-summary.sh "$log"); then
        counts=", $result"
    fi
    summary+=("$name $((SECONDS - start)) s$counts")
done
joined=$(printf ' · %s' "${summary[@]}")
echo "hand-run-blocks: ${joined:3}"
