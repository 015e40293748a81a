#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds and runs the consumer through pkg-config alone.
#   pkgconfig_consumer.sh <prefix> <source> <output> <compiler> [flags...]
# A prefix of "-" uses the package installed on the system.
# CROSSCOMPILING_EMULATOR, when set, is the command that runs the program.
set -eu
prefix=$1 source=$2 output=$3 compiler=$4
shift 4
if [ "$prefix" != - ]; then
    PKG_CONFIG_PATH=$(find "$prefix" -type d -name pkgconfig | head -n 1)
    export PKG_CONFIG_PATH
fi
cflags=$(pkg-config --cflags simulation_base_types)
libs=$(pkg-config --libs simulation_base_types)
libdir=$(pkg-config --variable=libdir simulation_base_types)
mkdir -p "$(dirname "$output")"
# shellcheck disable=SC2086
"$compiler" "$@" $cflags "$source" -o "$output" $libs "-Wl,-rpath,$libdir"
# shellcheck disable=SC2086
${CROSSCOMPILING_EMULATOR:-} "$output"
