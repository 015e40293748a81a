#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Style of the library's sources (src/, include/, foundation/, and the
# generated version header): clang-format in check mode, then clang-tidy
# with .clang-tidy over every source, through the compilation database of a
# clang++ build (build/lint), warnings as errors.
#   scripts/lint.sh          check
#   scripts/lint.sh --fix    reformat the sources in place, then check
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
case "${1:-}" in
    "") ;;
    --fix) fix=true ;;
    *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

scripts/setup-debian.sh lint
build=build/lint
cmake --preset lint >/dev/null

mapfile -t files < <(find src include foundation -type f \( -name '*.cpp' -o -name '*.hpp' \) |
    LC_ALL=C sort)
mapfile -t sources < <(printf '%s\n' "${files[@]}" | grep '\.cpp$')
if $fix; then
    clang-format -i "${files[@]}"
fi
clang-format --dry-run --Werror "${files[@]}" "$build/include/simulation_base/version.hpp"
echo "lint: clang-format: ${#files[@]} files and the generated version header formatted"
# One clang-tidy per source, as many at once as there are processors.
if ! printf '%s\0' "${sources[@]}" |
    xargs -0 -n 1 -P "$(nproc)" clang-tidy -p "$build" --quiet --warnings-as-errors='*' \
        >"$build/tidy.log" 2>&1
then
    grep -v ' warnings generated\.$' "$build/tidy.log" >&2
    echo "lint: clang-tidy found the problems above" >&2
    exit 1
fi
echo "lint: clang-tidy: ${#sources[@]} sources and the headers they include clean"
