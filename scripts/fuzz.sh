#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (the fuzz preset: clang, ASan + UBSan) and runs
# each for a bounded time or number of inputs, starting from its seed corpus
# in fuzz/corpus/<name>/. Inputs the fuzzer finds worth keeping go to
# build/fuzz/corpus/<name>/, never into the repository. A finding (a crash, a
# sanitizer report, a model disagreement, a leak, a time-out) stops the run
# with a non-zero status and leaves its input in build/fuzz/findings/<name>/.
#
#   scripts/fuzz.sh                          every target for 20 s
#   scripts/fuzz.sh -t 300 tspan_fuzzer      one target for 300 s
#   scripts/fuzz.sh -r 1000000               every target for a million inputs
#
# Replay a finding: build/fuzz/fuzz/<target> build/fuzz/findings/<name>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test

all_targets=(sparsity_pattern_fuzzer tspan_fuzzer pattern_union_fuzzer dense_kernels_fuzzer)

usage() { echo "usage: $0 [-t seconds | -r runs] [target...]  (targets: ${all_targets[*]})" >&2; }

budget=(-max_total_time=20)
while getopts "t:r:h" option; do
    case "$option" in
        t) budget=(-max_total_time="$OPTARG") ;;
        r) budget=(-runs="$OPTARG") ;;
        *) usage; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The targets build in their sanitizer settings (tests/support/sanitizer_options.h).
# run <target>: one target's campaign; its summary, or its failure, at the end.
run() {
    local target=$1 name work findings log
    name=${target%_fuzzer}
    work=build/fuzz/corpus/$name
    findings=build/fuzz/findings/$name
    log=build/fuzz/$name.log
    mkdir -p "$work" "$findings"
    # -max_len: every decoder reads less than this; -timeout: seconds per input.
    # -entropic_scale_per_exec_time: inputs that take long (the union target's
    # long columns) are picked less often, so the quick ones keep their share.
    if ! build/fuzz/fuzz/"$target" "${budget[@]}" -max_len=1024 -timeout=10 -rss_limit_mb=2048 \
        -entropic_scale_per_exec_time=1 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$work" "fuzz/corpus/$name" \
        >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "FAILED: $target found a fault; input in $findings/, full log $log" >&2
        return 1
    fi
    echo "== $target ${budget[*]}"
    grep -E '^(#[0-9]+[[:space:]]+DONE|Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
}

for target in "${targets[@]}"; do
    [ -d "fuzz/corpus/${target%_fuzzer}" ] || { echo "no seed corpus fuzz/corpus/${target%_fuzzer}" >&2; exit 2; }
done
# The targets run side by side, one per core (FUZZ_JOBS, default every
# core): each still has its whole budget on a core of its own.
jobs=${FUZZ_JOBS:-$(nproc)}
status=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
    pids=()
    for target in "${targets[@]:first:jobs}"; do
        run "$target" >"build/fuzz/${target%_fuzzer}.summary" 2>&1 &
        pids+=($!)
    done
    for index in "${!pids[@]}"; do
        wait "${pids[$index]}" || status=1
        cat "build/fuzz/${targets[first + index]%_fuzzer}.summary"
    done
done
[ "$status" -eq 0 ] || exit 1
echo "fuzzing clean: ${targets[*]}"
