#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs a program built with the MinGW-w64 toolchain under wine64: the
# compiler's runtime DLLs are found through WINEPATH, after any directories
# the caller put there (';'-separated), and Wine's own messages are off
# unless WINEDEBUG says otherwise. WINEPREFIX, when set, names the Wine
# prefix (default ~/.wine; its first use creates it, which takes seconds).
#   x86_64-w64-mingw32-wine.sh <runtime directories, ':'-separated> <program> [arguments...]
# WINE64 names the wine64 loader (default: wine64 on PATH, else Debian's
# /usr/lib/wine/wine64).
set -eu
runtime=$(printf '%s' "$1" | tr ':' ';')
shift
WINEPATH="${WINEPATH:+$WINEPATH;}$runtime"
WINEDEBUG=${WINEDEBUG:--all}
export WINEPATH WINEDEBUG
if [ -z "${WINE64:-}" ]; then
    WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
exec "$WINE64" "$@"
