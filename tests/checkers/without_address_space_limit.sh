#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs the program given, with its arguments, unless the address space is
# limited: a sanitizer's runtime reserves far more address space than such a
# limit allows and cannot start. Then it says so and exits with 77 (skipped).
limit=$(ulimit -v)
if [ "$limit" != unlimited ]; then
    echo "skipped: the address space is limited to $limit KiB (ulimit -v)"
    exit 77
fi
exec "$@"
