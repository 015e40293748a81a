#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Line coverage of the library's sources by the fuzz targets' corpora: builds
# the targets with clang's source-based coverage (no sanitizers), runs each
# once over its seeds and over what scripts/fuzz.sh kept (build/fuzz/corpus/),
# and prints, per target, the coverage of the sources it is there to test.
#
#   scripts/fuzz.sh -t 600 && scripts/fuzz-coverage.sh    after a long run
#   scripts/fuzz-coverage.sh dense_kernels_fuzzer         one target
#   build/fuzz-coverage/<name>.txt                        the lines not run
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test llvm

all_targets=(sparsity_pattern_fuzzer tspan_fuzzer pattern_union_fuzzer dense_kernels_fuzzer)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

# The sources each target is there to test.
sources_of() {
    case "$1" in
        sparsity_pattern_fuzzer) echo src/sparsity_pattern.cpp src/kernels/scans.hpp ;;
        pattern_union_fuzzer) echo src/pattern_builders.cpp src/sparsity_pattern.cpp ;;
        tspan_fuzzer) echo src/tspan.cpp ;;
        dense_kernels_fuzzer) echo src/dense_kernels.cpp src/kernels/bodies.hpp src/kernels/paths.hpp ;;
    esac
}

out=build/fuzz-coverage
cmake --preset fuzz-coverage >/dev/null
cmake --build "$out" --target "${targets[@]}"

for target in "${targets[@]}"; do
    name=${target%_fuzzer}
    corpora=("fuzz/corpus/$name")
    [ -d "build/fuzz/corpus/$name" ] && corpora+=("build/fuzz/corpus/$name")
    rm -f "$out/$name.profraw"
    LLVM_PROFILE_FILE="$out/$name.profraw" "$out/fuzz/$target" -runs=0 "${corpora[@]}" \
        >"$out/$name.log" 2>&1
    llvm-profdata-14 merge -sparse "$out/$name.profraw" -o "$out/$name.profdata"
    read -r -a files <<<"$(sources_of "$target")"
    echo "== $target over ${corpora[*]}"
    llvm-cov-14 report "$out/fuzz/$target" -instr-profile="$out/$name.profdata" "${files[@]}"
    llvm-cov-14 show "$out/fuzz/$target" -instr-profile="$out/$name.profdata" \
        -show-line-counts-or-regions "${files[@]}" >"$out/$name.txt"
done
