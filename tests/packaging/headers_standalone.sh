#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Every installed public header compiles on its own, in C++17, warning-free.
#   headers_standalone.sh <prefix> <compiler> [flags...]
set -eu
prefix=$1 compiler=$2
shift 2
status=0
for header in "$prefix"/include/simulation_base/*.hpp "$prefix"/include/simulation_base/detail/*.hpp \
    "$prefix"/include/vantor/*.hpp; do
    # The SUNDIALS component's headers need SUNDIALS' own: its tests compile them.
    case $header in */simulation_base/sundials*) continue ;; esac
    name=${header#"$prefix"/include/}
    if ! printf '#include <%s>\n' "$name" |
        "$compiler" "$@" -std=c++17 -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror \
            -I"$prefix/include" -x c++ -fsyntax-only -; then
        echo "does not compile on its own: $name"
        status=1
    fi
done
exit $status
