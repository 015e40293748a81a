#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Every installed public header, alone and all together, compiles without a
# warning, in C++17, under the build's compiler with its target flags (a
# cross compiler included), then under the host's g++ and clang++ (those
# found, unless one is the build's compiler):
#   both:   -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
#           -Wold-style-cast -Wnon-virtual-dtor -Werror
#   clang:  -Weverything, which includes -Wglobal-constructors and
#           -Wexit-time-destructors (no header may give a consumer a static
#           constructor or destructor), less:
#             -Wno-c++98-compat -Wno-c++98-compat-pedantic  the headers are C++17
#             -Wno-padded             layout padding is no fault of a header
#             -Wno-unsafe-buffer-usage  pointer arithmetic is what a pointer
#                                     range and data() are (clang 16 and later)
# The together file also instantiates FixedVector and its allocator for two
# element types and calls the template constructors, so the warnings of the
# template bodies are seen as a consumer's compiler sees them. A cross
# build checks with its own compiler alone (--build-compiler-only): the host's
# compilers would see the same installed headers with the same flags as in a
# native build.
#   header_warnings.sh [--build-compiler-only] <prefix> [<build compiler> [its target flags...]]
set -eu
host_compilers="g++ clang++"
if [ "${1:-}" = --build-compiler-only ]; then
    host_compilers=""
    shift
fi
prefix=$1
shift
build_compiler=${1:-}
[ $# -eq 0 ] || shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

common="-std=c++17 -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow \
-Wold-style-cast -Wnon-virtual-dtor -Werror"
clang_extra="-Weverything -Wglobal-constructors -Wexit-time-destructors -Wno-c++98-compat \
-Wno-c++98-compat-pedantic -Wno-padded"

headers=""
for header in "$prefix"/include/simulation_base/*.hpp "$prefix"/include/simulation_base/detail/*.hpp \
    "$prefix"/include/vantor/*.hpp; do
    # The SUNDIALS component's headers need SUNDIALS' own: its tests compile them.
    case $header in */simulation_base/sundials*) continue ;; esac
    headers="$headers ${header#"$prefix"/include/}"
done
{
    for name in $headers; do printf '#include <%s>\n' "$name"; done
    cat <<'CPP'
#include <cstdint>
#include <string>
#include <vector>
template class simulation_base::FixedVector<double>;
template class simulation_base::FixedVector<std::int64_t>;
template class simulation_base::FixedVector<std::string>;
template class simulation_base::aligned_allocator<double>;
double use(const std::vector<double>& values);
double use(const std::vector<double>& values) {
    const simulation_base::FixedVector<double> a(values.begin(), values.end());
    const auto b = simulation_base::FixedVector<double>::of({1.0, 2.0});
    auto c = simulation_base::FixedVector<std::int64_t>::for_overwrite(2);
    c.fill(3);
    const simulation_base::Tspan span(0.0, 1.0);
    double sum = a.size() > 0 ? a[0] : b[1] + static_cast<double>(c[1]);
    for (double t : span) sum += t;
    return sum;
}
CPP
} >"$work/together.cpp"

status=0
checked=0
# check <compiler> [target flags...]: each header alone, then all together.
check() {
    compiler=$1
    shift
    flags=$common
    if "$compiler" --version | grep -q clang; then
        flags="$flags $clang_extra"
        # Known to clang 16 and later only.
        if printf 'int x;\n' | "$compiler" -Werror -Wno-unsafe-buffer-usage -x c++ -fsyntax-only - \
            2>/dev/null; then
            flags="$flags -Wno-unsafe-buffer-usage"
        fi
    fi
    for name in $headers; do
        # shellcheck disable=SC2086 # the flags are words
        if ! printf '#include <%s>\n' "$name" |
            "$compiler" "$@" $flags -I"$prefix/include" -x c++ -fsyntax-only -; then
            echo "$compiler: warnings in $name alone"
            status=1
        fi
    done
    # shellcheck disable=SC2086
    if ! "$compiler" "$@" $flags -I"$prefix/include" -fsyntax-only "$work/together.cpp"; then
        echo "$compiler: warnings with every header together"
        status=1
    fi
    checked=$((checked + 1))
}

built_with=""
if [ -n "$build_compiler" ]; then
    check "$build_compiler" "$@"
    built_with=$(readlink -f "$(command -v "$build_compiler")")
fi
for compiler in $host_compilers; do
    command -v "$compiler" >/dev/null 2>&1 || { echo "skipped: no $compiler"; continue; }
    [ "$(readlink -f "$(command -v "$compiler")")" != "$built_with" ] || continue
    check "$compiler"
done
[ "$checked" -gt 0 ] || { echo "no compiler to check with"; exit 77; }
exit $status
