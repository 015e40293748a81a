#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The dynamic symbol table of the library holds exactly the documented API.
#   exported_symbols.sh <library> <expected list>
# NM names an nm that reads the library's architecture (default: nm).
set -eu
library=$1 expected=$2
actual=$("${NM:-nm}" -D --defined-only -C "$library" | cut -d' ' -f3- | LC_ALL=C sort -u)
if ! printf '%s\n' "$actual" | diff -u "$expected" -; then
    echo "the exported symbols differ from $expected (- expected, + actual)"
    exit 1
fi
