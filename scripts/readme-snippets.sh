#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compiles and runs every ```cpp block of README.md and of the pages in docs/
# against the installed package (SIMULATION_BASE_PREFIX, by default ./install,
# built and installed here when missing). A block with its own `int main` is
# compiled whole; in any other, the leading #include, using and blank lines
# stay at file scope and the rest becomes the body of main. CTest runs it on
# the tree scripts/example.sh installs (test docs.code_blocks there).
#   scripts/readme-snippets.sh [markdown file...]   (default README.md docs/*.md)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then pages=("$@"); else pages=(README.md docs/*.md); fi
scripts/setup-debian.sh build
prefix=${SIMULATION_BASE_PREFIX:-$PWD/install}
if [ ! -f "$prefix/lib/pkgconfig/simulation_base_types.pc" ]; then
    cmake --preset package >/dev/null
    cmake --build build/package
    cmake --install build/package --prefix "$prefix" >/dev/null
fi
out=build/readme-snippets
rm -rf "$out"
mkdir -p "$out"

# One file per block: <page>-<n>.cpp, wrapped as described above.
for page in "${pages[@]}"; do
awk -v out="$out" -v name="$(basename "$page" .md)" '
    function flush(   i, head) {
        file = sprintf("%s/%s-%d.cpp", out, name, count)
        if (whole) { for (i = 1; i <= n; ++i) print lines[i] > file }
        else {
            head = 1
            while (head <= n && lines[head] ~ /^(#include|using |[[:space:]]*$)/) print lines[head++] > file
            print "int main() {" > file
            for (i = head; i <= n; ++i) print "    " lines[i] > file
            print "}" > file
        }
        close(file)
    }
    /^```cpp[[:space:]]*$/ { inside = 1; n = 0; whole = 0; ++count; next }
    inside && /^```/ { inside = 0; flush(); next }
    inside { lines[++n] = $0; if ($0 ~ /int main[[:space:]]*\(/) whole = 1 }
' "$page"
done

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
read -r -a flags <<<"$(pkg-config --cflags --libs simulation_base_types)"
shopt -s nullglob
snippets=("$out"/*.cpp)
[ ${#snippets[@]} -gt 0 ] || { echo "no cpp blocks in ${pages[*]}" >&2; exit 1; }
for snippet in "${snippets[@]}"; do
    program=${snippet%.cpp}
    # Warnings fail a snippet, except for the values a tour names and leaves unused.
    g++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -Wno-unused-variable \
        -Wno-unused-but-set-variable "$snippet" "${flags[@]}" -Wl,-rpath,"$prefix/lib" -o "$program"
    "$program"
done
echo "readme-snippets: ${#snippets[@]} blocks of ${pages[*]} compiled and ran"
