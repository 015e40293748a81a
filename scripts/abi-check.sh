#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The binary interface of both shared libraries against the baselines in abi/.
#   scripts/abi-check.sh                    check: fails on a change that
#                                           breaks binaries built against the
#                                           baseline
#   scripts/abi-check.sh --update           rewrites the baselines; refuses a
#                                           breaking change while the soname
#                                           stays the same
#   scripts/abi-check.sh --update --force   rewrites them whatever changed
#
# The ABI is read with abidw from the debug information of a RelWithDebInfo
# build with g++ in C++17 (build/abi), restricted to the types of the public
# headers; source paths are recorded relative to the source tree and without
# line numbers, so the files depend on the code alone, not on where it was
# built. A baseline belongs to one toolchain: Debian 12's g++ and libstdc++.
#
# abi/suppressions.abignore, when present, is a libabigail suppression file
# given to abidiff: changes reviewed as harmless to existing binaries (a
# type replaced by one of the same size and representation), each with the
# reason beside it.
#
# A check also holds the baselines' own history to the rule: when the
# baselines changed (in the working tree, else in the last commit), the new
# one must not break the old one unless its soname differs.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=check force=false
for argument in "$@"; do
    case "$argument" in
        --update) mode=update ;;
        --force) force=true ;;
        *) echo "usage: $0 [--update [--force]]" >&2; exit 2 ;;
    esac
done

scripts/setup-debian.sh abi
build=build/abi
cmake --preset abi >/dev/null
cmake --build "$build" -j2 >/dev/null

current=$build/current
rm -rf "$current"
mkdir -p "$current"

# Compares two ABI files: prints 0 when they are the same, 1 when the second
# only adds functions or variables, 2 when it breaks binaries built against
# the first (something removed or changed, a type's layout included, or
# another soname); the report goes to $3. abidiff's exit status is a bit set
# (1 error, 2 usage error, 4 a change, 8 a change it is sure is
# incompatible), but it reports a changed type layout as a change only, so
# the summary lines decide.
suppressions=()
[ -f abi/suppressions.abignore ] && suppressions=(--suppressions abi/suppressions.abignore)
classify() {
    local status=0
    abidiff --no-show-locs "${suppressions[@]}" "$1" "$2" >"$3" 2>&1 || status=$?
    if ((status & 3)); then
        cat "$3" >&2
        echo "abidiff failed on $1 and $2" >&2
        exit 1
    fi
    if ((status & 8)) || grep -E "SONAME changed|architecture changed" "$3" >/dev/null ||
        grep -E "summary: .*([1-9][0-9]* Removed|[1-9][0-9]* Changed)" "$3" >/dev/null; then
        echo 2
    elif ((status & 4)); then
        echo 1
    else
        echo 0
    fi
}

soname_of() { sed -n "s/.*<abi-corpus [^>]*soname='\([^']*\)'.*/\1/p" "$1" | head -n 1; }

# The classification above, tried on small libraries before it judges the
# real ones, so that a libabigail that reports differently cannot let a
# breaking change through: a grown struct and a removed function break, an
# added function does not, the same source is unchanged.
self_test() {
    local dir=$build/self-test
    rm -rf "$dir"
    mkdir -p "$dir"
    local -A sources=(
        [base]="struct S { int a; }; int f(S* s) { return s->a; } int g() { return 1; }"
        [same]="struct S { int a; }; int f(S* s) { return s->a; } int g() { return 1; }"
        [grown]="struct S { int a; int b; }; int f(S* s) { return s->a; } int g() { return 1; }"
        [removed]="struct S { int a; }; int f(S* s) { return s->a; }"
        [added]="struct S { int a; }; int f(S* s) { return s->a; } int g() { return 1; } int h() { return 2; }"
    )
    local name
    for name in "${!sources[@]}"; do
        printf '%s\n' "${sources[$name]}" >"$dir/$name.cpp"
        g++ -g -shared -fPIC -Wl,-soname,libselftest.so.0 "$dir/$name.cpp" -o "$dir/$name.so"
        abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
            --out-file "$dir/$name.abi" "$dir/$name.so"
    done
    local expected=(same:0 added:1 grown:2 removed:2) pair got
    for pair in "${expected[@]}"; do
        got=$(classify "$dir/base.abi" "$dir/${pair%%:*}.abi" "$dir/${pair%%:*}.report")
        if [ "$got" != "${pair##*:}" ]; then
            cat "$dir/${pair%%:*}.report" >&2
            echo "abi: the classification of a ${pair%%:*} library gave $got, not ${pair##*:}" >&2
            exit 1
        fi
    done
}
self_test

status=0
for library_entry in simulation_base_types:include:"$build"/include vantor_foundation:foundation/include; do
    IFS=: read -r name headers generated_headers <<<"$library_entry"
    library=$(find "$build" -name "lib$name.so.*.*.*" -type f | head -n 1)
    baseline=abi/lib$name.abi
    dump=$current/lib$name.abi
    header_options=(--headers-dir "$headers")
    [ -n "$generated_headers" ] && header_options+=(--headers-dir "$generated_headers")
    abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
        --drop-private-types "${header_options[@]}" --out-file "$dump" "$library"

    if [ "$mode" = update ]; then
        if [ -f "$baseline" ] && ! $force; then
            result=$(classify "$baseline" "$dump" "$current/lib$name.report")
            if [ "$result" = 2 ] && [ "$(soname_of "$baseline")" = "$(soname_of "$dump")" ]; then
                cat "$current/lib$name.report"
                echo "lib$name: this change breaks binaries built against the baseline;" \
                    "raise SIMULATION_BASE_SOVERSION in CMakeLists.txt with it" >&2
                status=1
                continue
            fi
        fi
        mkdir -p abi
        cp "$dump" "$baseline"
        echo "abi: $baseline written ($(soname_of "$baseline"))"
        continue
    fi

    if [ ! -f "$baseline" ]; then
        echo "abi: no baseline $baseline; write one with $0 --update" >&2
        status=1
        continue
    fi
    result=$(classify "$baseline" "$dump" "$current/lib$name.report")
    if [ "$result" = 2 ]; then
        cat "$current/lib$name.report"
        echo "abi: lib$name breaks binaries built against $baseline. Raise" \
            "SIMULATION_BASE_SOVERSION and update the baseline ($0 --update) in the same commit." >&2
        status=1
    elif [ "$result" = 1 ]; then
        cat "$current/lib$name.report"
        echo "abi: lib$name: compatible change against $baseline (the baseline is behind;" \
            "$0 --update records it)"
    else
        echo "abi: lib$name matches $baseline"
    fi

    # The baseline's own last change: a breaking one needs a new soname.
    previous=""
    if ! git diff --quiet HEAD -- "$baseline" 2>/dev/null; then
        previous=HEAD
    elif ! git diff --quiet HEAD^ HEAD -- "$baseline" 2>/dev/null; then
        previous=HEAD^
    fi
    if [ -n "$previous" ] && git cat-file -e "$previous:$baseline" 2>/dev/null; then
        git show "$previous:$baseline" >"$current/lib$name.previous.abi"
        result=$(classify "$current/lib$name.previous.abi" "$baseline" \
            "$current/lib$name.history")
        if [ "$result" = 2 ] &&
            [ "$(soname_of "$current/lib$name.previous.abi")" = "$(soname_of "$baseline")" ]; then
            cat "$current/lib$name.history"
            echo "abi: $baseline was rewritten with a breaking change, but the soname" \
                "stayed $(soname_of "$baseline"): raise SIMULATION_BASE_SOVERSION" >&2
            status=1
        fi
    fi
done
exit $status
