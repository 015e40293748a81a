#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# A program under valgrind's memcheck, where any error, and any leak
# definitely or possibly lost, fails it. valgrind runs one thread at a time;
# without fair scheduling the running thread can keep the lock for minutes
# while a thread it waits for never starts (seen with concurrency_test's
# waits). The run does not track where uninitialised values come from, which
# finds no more errors and slows every program down; a run that fails is
# repeated with --track-origins=yes, so that its report names the origins, and
# fails whatever the second run gives.
#   memcheck.sh <valgrind> <program> [arguments...]
set -u
valgrind=$1
shift
if "$valgrind" --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,possible --fair-sched=yes "$@"; then
    exit 0
fi
echo "memcheck: $1 failed; once more, with the origins of uninitialised values" >&2
"$valgrind" --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,possible --fair-sched=yes --track-origins=yes "$@"
exit 1
