#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs a program built with the MinGW-w64 toolchain under wine64: the
# compiler's runtime DLLs are found through WINEPATH, after any directories
# the caller put there (';'-separated), and Wine's own messages are off
# unless WINEDEBUG says otherwise. WINEPREFIX, when set, names the Wine
# prefix (default ~/.wine); create it once before running programs in
# parallel (wine64 wineboot --init), which takes seconds.
#   x86_64-w64-mingw32-wine.sh <runtime directories, ':'-separated> <program> [arguments...]
# A runtime directory list of "-" adds nothing: the program must find every
# DLL it loads beside it or on the caller's WINEPATH (an installed tree).
# WINE64 and WINESERVER name Wine's loader and server (default: on PATH, else
# Debian's /usr/lib/wine).
set -eu
runtime=$(printf '%s' "$1" | tr ':' ';')
shift
if [ "$runtime" != - ]; then
    WINEPATH="${WINEPATH:+$WINEPATH;}$runtime"
fi
WINEDEBUG=${WINEDEBUG:--all}
export WINEPATH WINEDEBUG
if [ -z "${WINE64:-}" ]; then
    WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
if [ -z "${WINESERVER:-}" ]; then
    WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
fi
# Wine's server stops a few seconds after its last program, and a program
# that starts at that moment fails; the services that the first program of a
# new server starts hold that program's output open, so whoever reads it
# waits. So a server that stays a minute after the last program is started
# here when none is running (wineserver refuses a second one), and its
# services with it, away from the program's output.
if "$WINESERVER" --persistent=60 2>/dev/null; then
    "$WINE64" wineboot </dev/null >/dev/null 2>&1 || true
fi
exec "$WINE64" "$@"
