#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The dynamic symbol table of the library holds exactly the documented API.
#   exported_symbols.sh <library> <expected list>
# NM names an nm that reads the library's architecture (default: nm).
# With OBJDUMP set the library is a Windows DLL, and its export table is read
# with that objdump: there std::int64_t is long long (long on 64-bit Linux),
# and the type information of the exceptions is not exported, since the C++
# runtime on Windows matches a caught type by its name. libc++ keeps its
# classes in the inline namespace std::__1, read here as std.
set -eu
library=$1 expected=$2
wanted=$(mktemp)
trap 'rm -f "$wanted"' EXIT
if [ -n "${OBJDUMP:-}" ]; then
    actual=$("$OBJDUMP" -p "$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed 1d | awk 'NF { print $NF }' | c++filt | sed 's/long long/long/g' | LC_ALL=C sort -u)
    grep -v '^typeinfo' "$expected" >"$wanted"
else
    actual=$("${NM:-nm}" -D --defined-only -C "$library" | cut -d' ' -f3- |
        sed 's/std::__1::/std::/g' | LC_ALL=C sort -u)
    cp "$expected" "$wanted"
fi
if ! printf '%s\n' "$actual" | diff -u --label "$expected" --label "$library" "$wanted" -; then
    echo "the exported symbols differ from $expected (- expected, + actual)"
    exit 1
fi
