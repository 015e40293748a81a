#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the kernel and pattern benchmarks against their peers and the
# machine's limits, writes the figures as JSON, a Markdown table and a plot.
#   scripts/bench-report.sh [output directory, default build/bench-report]
# Environment: REPETITIONS (default 3) repetitions of every benchmark; the
# report keeps the best, since other work on the machine only slows a run.
# CPU pins every program to that core (taskset), so that subject and peer
# share one core's caches and clock on a shared machine.
# NOTE replaces the sentence about the run at the foot of the figure (for
# example to say that the machine was shared). PUBLISH=1 copies the figure into
# docs/ and the report into docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/bench-report}
repetitions=${REPETITIONS:-3}
pin=()
if [ -n "${CPU:-}" ]; then pin=(taskset -c "$CPU"); fi
scripts/setup-debian.sh bench
cmake --preset release >/dev/null
cmake --build --preset release --target bench_dense_kernels bench_patterns bench_heap \
    bench_consumer_o2 bench_consumer_o3
mkdir -p "$out"
# One description of the machine for the table, the figure and the benchmarks page.
model=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
isa=$(grep -m1 -o -w -E 'avx512f|avx2' /proc/cpuinfo | sort -u | tr '\n' ' ' || true)
isa=$(echo "$isa" | sed -e 's/avx2/AVX2/' -e 's/avx512f/AVX-512F/' -e 's/ *$//' -e 's/ /, /g')
os=$(. /etc/os-release && echo "$PRETTY_NAME")
compiler=$(g++ -dumpfullversion)
echo "$model, $(nproc --all) CPUs (${isa:-SSE2}), $os, GCC $compiler" >"$out/machine.txt"
echo "${NOTE:-Each figure is the best of $repetitions repetitions, since other work on the machine only slows a run.}" >"$out/note.txt"
for bench in dense_kernels patterns; do
    echo "running bench_$bench ..."
    "${pin[@]}" "build/release/bench/bench_$bench" --benchmark_repetitions="$repetitions" \
        --benchmark_out="$out/$bench.json" --benchmark_out_format=json >"$out/$bench.txt"
done
# Large temporaries and builders: with the C library at its defaults, and
# with it told to keep freed memory (the peers' best case); each ends with a
# table of ratios to its peers.
echo "running bench_heap ..."
"${pin[@]}" build/release/bench/bench_heap --benchmark_repetitions="$repetitions" >"$out/heap.txt"
"${pin[@]}" build/release/bench/bench_heap --keep_freed_memory --benchmark_repetitions="$repetitions" \
    >"$out/heap-kept.txt"
# FixedVector, copies and a solver step built as callers build them: the
# same source at -O2 and at -O3.
for level in o2 o3; do
    echo "running bench_consumer_$level ..."
    "${pin[@]}" "build/release/bench/bench_consumer_$level" --benchmark_repetitions="$repetitions" \
        --benchmark_out="$out/consumer-$level.json" --benchmark_out_format=json \
        >"$out/consumer-$level.txt"
done
python3 scripts/bench_report.py "$out"
# A peer that lacks a kernel leaves a column without points; gnuplot's
# warning about it says nothing new.
gnuplot -e "datadir='$out'" scripts/bench_plot.gp 2> >(grep -v 'no valid points' >&2)
echo "wrote $out/report.md, $out/throughput.png, $out/heap*.txt, $out/consumer-*.txt and the JSON beside them"
if [ "${PUBLISH:-0}" = 1 ]; then
    python3 scripts/bench_report.py --publish "$out"
    echo "copied the figure and the report to docs/ and docs/benchmarks.md"
fi
