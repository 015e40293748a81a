#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Static and hardened programs: builds the libraries static with the
# hardening flags distributions use (-fstack-protector-all, and
# -fcf-protection on x86-64), installs them into build/static-hardened/prefix,
# then links tests/static/static_program.cpp against them twice, -static and
# -static-pie (the flags from pkg-config --static), checks that each is
# linked as asked (no program interpreter; a position-independent one for
# -static-pie) and runs both: kernels, a pattern and its union, time spans
# and a rejection. Then the packaging consumer (every public constant bound
# by reference, every exported function called) against the same libraries.
#   scripts/static-hardened.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh build
dir=build/static-hardened
flags=(-fstack-protector-all)
[ "$(uname -m)" != x86_64 ] || flags+=(-fcf-protection)

echo "static-hardened: the libraries, static, with ${flags[*]}"
rm -rf "$dir"
mkdir -p "$dir"
if ! { cmake --preset static-hardened "-DCMAKE_CXX_FLAGS=${flags[*]} -Werror" &&
    cmake --build "$dir/build" &&
    cmake --install "$dir/build" --prefix "$PWD/$dir/prefix"; } >"$dir/build.log" 2>&1; then
    cat "$dir/build.log"
    exit 1
fi
PKG_CONFIG_PATH=$(find "$PWD/$dir/prefix" -type d -name pkgconfig | head -n 1)
export PKG_CONFIG_PATH
read -ra cflags <<<"$(pkg-config --cflags simulation_base_types)"
read -ra libs <<<"$(pkg-config --static --libs simulation_base_types)"

status=0
for kind in static static-pie; do
    program=$dir/program-$kind
    g++ -std=c++17 -O2 -Wall -Wextra -Werror "${flags[@]}" "${cflags[@]}" \
        tests/static/static_program.cpp -o "$program" "-$kind" "${libs[@]}"
    headers=$(readelf -lh "$program")
    type=$(awk '$1 == "Type:" { print $2 }' <<<"$headers")
    want=EXEC
    [ "$kind" = static ] || want=DYN
    if grep -q INTERP <<<"$headers" || [ "$type" != "$want" ]; then
        echo "static-hardened: $program is not linked $kind (type $type, or a program interpreter)"
        status=1
        continue
    fi
    echo "static-hardened: -$kind ($type, no interpreter):"
    if ! "$program" | sed 's/^/    /'; then
        echo "static-hardened: -$kind: FAILED"
        status=1
    fi
done
# The packaging consumer, which binds a reference to every public constant
# and calls every exported function, linked against the same static libraries.
consumer=$dir/consumer
if g++ -std=c++17 -O2 -Wall -Wextra -Werror "${cflags[@]}" tests/packaging/consumer/consumer.cpp \
    -o "$consumer" "${libs[@]}" && "$consumer" | sed 's/^/    /'; then
    echo "static-hardened: the packaging consumer against the static libraries passed"
else
    echo "static-hardened: the packaging consumer against the static libraries: FAILED"
    status=1
fi
[ "$status" -eq 0 ] && echo "static-hardened: both programs and the consumer passed"
exit "$status"
