#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the kernel and pattern benchmarks against their peers and the
# machine's limits, writes the figures as JSON, a Markdown table and a plot.
#   scripts/bench-report.sh [output directory, default build/bench-report]
# Environment: REPETITIONS (default 3) repetitions of every benchmark; the
# report keeps the best, since other work on the machine only slows a run.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/bench-report}
repetitions=${REPETITIONS:-3}
scripts/setup-debian.sh bench
cmake --preset release >/dev/null
cmake --build --preset release --target bench_dense_kernels bench_patterns
mkdir -p "$out"
for bench in dense_kernels patterns; do
    echo "running bench_$bench ..."
    "build/release/bench/bench_$bench" --benchmark_repetitions="$repetitions" \
        --benchmark_out="$out/$bench.json" --benchmark_out_format=json >"$out/$bench.txt"
done
python3 scripts/bench_report.py "$out"
gnuplot -e "datadir='$out'" scripts/bench_plot.gp
echo "wrote $out/report.md, $out/throughput.png and the JSON beside them"
