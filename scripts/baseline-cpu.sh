#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every test executable of a build on an emulated baseline x86-64 CPU
# (qemu-user, -cpu qemu64: no AVX, no AVX2). The kernels take their AVX2
# paths wherever the CPU has them, so on this machine and on CI the portable
# path is the library's choice only here. SIMULATION_BASE_BASELINE_CPU tells
# cpu_dispatch_test to insist on it. The ctest entries baseline_cpu.* (label
# emulator) run the path tests the same way inside every plain ctest run.
#
#   scripts/baseline-cpu.sh                 the dev build
#   scripts/baseline-cpu.sh build/coverage  another build of the suite
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(uname -m)" != x86_64 ]; then
    echo "baseline CPU: skipped, this machine is $(uname -m), not x86-64"
    exit 0
fi
scripts/setup-debian.sh test

build=${1:-build/dev}
if [ "$build" = build/dev ]; then
    cmake --preset dev >/dev/null
    cmake --build --preset dev
fi

failed=()
while read -r executable; do
    name=$(basename "$executable")
    if SIMULATION_BASE_BASELINE_CPU=1 qemu-x86_64 -cpu qemu64 "$executable" --gtest_brief=1 >"$build/$name.baseline-cpu.log" 2>&1; then
        echo "$name: $(tail -n 1 "$build/$name.baseline-cpu.log")"
    else
        cat "$build/$name.baseline-cpu.log"
        failed+=("$name")
    fi
done <"$build/test-executables.txt"
if [ ${#failed[@]} -gt 0 ]; then
    echo "baseline CPU: failures in ${failed[*]}" >&2
    exit 1
fi
echo "baseline CPU clean"
